// The class check of the current car's bump and PAX classes, against the class table.

#include "scoring/class_rules.h"
#include "store/event_handles.h"
#include "store/store_fixture.h"

using scoring::IsValidClass;
using namespace store;
using store::test::EventFileTest;
using store::test::RawDb;

namespace {

class ClassRulesTest : public EventFileTest
{
protected:
    // The event handles outlive a test, so they are closed here even when a check ends it early.
    void TearDown() override { CloseEventDatabase(); }
};

TEST_F(ClassRulesTest, IsValidClass)
{
    db.reset();
    EXPECT_THROW(IsValidClass("ES"), DbError) << "no event file open";
    OpenEventDatabase(path);
    // With no pax rows, NOV and LAD pass without a class row; blanks around the name are ignored
    // but case counts.
    const struct
    {
        const char* text;
        bool valid;
    } empty[] = {{" NOV ", true}, {"LAD", true}, {"nov", false}, {"L", false}, {"ES", false}};
    for (const auto& c : empty)
        EXPECT_EQ(IsValidClass(c.text), c.valid) << "empty pax: " << c.text;

    for (const char* cls : {"STS", "ES", "NOV"}) {
        rsPax->AddNew();
        rsPax->Fields("Class") = cls;
        rsPax->Update();
    }
    // Once rows exist, the table decides and case no longer counts. A final L is dropped for the
    // lookup, so "STSL" finds STS; N gets no such treatment. Trailing blanks pass after "ES", but
    // in "STSL " the blank hides the L.
    const struct
    {
        const char* text;
        bool valid;
    } filled[] = {
        {"STSL", true}, {"STSN", false},  {"es", true},   {"ESL", true},
        {"ES  ", true}, {"nov", true},    {"Z", false},   {"L", false},
        {"ESN", false}, {"STSL ", false}, {" ES", false},
    };
    for (const auto& c : filled)
        EXPECT_EQ(IsValidClass(c.text), c.valid) << "pax STS, ES, NOV: " << c.text;

    QString text = QStringLiteral("STSL");
    EXPECT_TRUE(IsValidClass(text));
    EXPECT_EQ(text, "STSL") << "the caller's text is not changed";
    EXPECT_EQ(rsPax->Index(), "class");
    // NOV was added last, so standing on STS shows that the lookup moved the shared recordset.
    EXPECT_EQ(rsPax->Fields("Class").text(), "STS") << "rsPax stands on the found row";

    // "L" alone looks for the empty class name.
    RawDb(path).exec("INSERT INTO pax (Class) VALUES ('')");
    EXPECT_TRUE(IsValidClass("L"));
}

} // namespace
