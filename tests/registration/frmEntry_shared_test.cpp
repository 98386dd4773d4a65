// The registration screen on an event another workstation changes too: in an event file, and on
// the run's PostgreSQL server (skipped, with the reason, when there is none).
#include "registration/frmEntry.h"

#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/refusals.h"
#include "support/both_stores.h"
#include "support/screen_harness.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using registration::frmEntry;
using testkit::Backend;
using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;

class SharedEntryScreen : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        QString server, why;
        if (!testkit::serverEventFor(GetParam(), &server, &why))
            GTEST_SKIP() << why.toStdString();
        if (!server.isEmpty())
            h.useEventFile(server);
        h.event().pax({PaxRow("ES", "0.8", "D")});
    }

    static QStringList form(const frmEntry& s)
    {
        QStringList out;
        for (registration::EntryField f : registration::kEntryFields)
            out << s.box(f)->text();
        return out;
    }

    // Another workstation sets the driver of an entry.
    void otherSetsDriver(const char* car, const char* driver)
    {
        const auto theirs = store::EventDatabase::open(h.eventPath());
        store::Recordset& rs = theirs->OpenRecordset(QStringLiteral("Entries"));
        rs.Index(QStringLiteral("CarClass"));
        rs.Seek(QStringLiteral("="), QString::fromLatin1(car), QStringLiteral("ES"));
        ASSERT_FALSE(rs.NoMatch());
        rs.Edit();
        rs.Fields("Driver") = driver;
        rs.Update();
    }

    testkit::ScreenHarness h;
};

INSTANTIATE_TEST_SUITE_P(Stores, SharedEntryScreen, testkit::kBothStores, testkit::backendName);

// The operator edits an entry another workstation changed after the form was filled: Update is
// refused with the message, the form shows the entry as now stored, and the other's change
// stays. Made again on what the form now shows, the change is stored beside it.
TEST_P(SharedEntryScreen, UpdateOfAnEntryChangedElsewhereIsRefusedAndShowsItAsStored)
{
    h.event().entry(EntryRow("12", "ES", "ANN", "MIATA").inGroup("D"));
    frmEntry& s = h.open<frmEntry>();
    ASSERT_TRUE(h.loaded());
    h.dialogs().clear();
    s.lstCurrentEntries->setCurrentRow(0);
    testkit::ScreenHarness::doubleClick(s.lstCurrentEntries, 0);
    ASSERT_EQ(form(s), (QStringList{"  12", "ES", "ANN", "MIATA", "ES", "ES", "D"}));

    otherSetsDriver("  12", "BOB");
    s.txtInpCarDesc->setText(QStringLiteral("CIVIC"));
    s.cmdUpdateEntry->click();
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_EQ(h.dialogs().messages()[0].text, store::changedByAnotherWorkstation());
    EXPECT_EQ(form(s), (QStringList{"  12", "ES", "BOB", "MIATA", "ES", "ES", "D"}))
        << "the entry as stored now";
    std::optional<testkit::StoredEntry> stored = EventFixture::read(h.eventPath(), "12", "ES");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->driver, "BOB");
    EXPECT_EQ(stored->car, "MIATA");

    h.dialogs().clear();
    s.txtInpCarDesc->setText(QStringLiteral("CIVIC"));
    s.cmdUpdateEntry->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    stored = EventFixture::read(h.eventPath(), "12", "ES");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->driver, "BOB");
    EXPECT_EQ(stored->car, "CIVIC");
}

// On a server the other's change may not have been noticed yet when the save looks the entry up
// (here held back by one command around it all, as within one command the event is asked only
// once): the write itself finds the row changed, and the screen shows the same as above.
TEST_P(SharedEntryScreen, AChangeFoundOnlyByTheWriteIsRefusedTheSameWay)
{
    if (GetParam() == Backend::File)
        GTEST_SKIP() << "an event file has no row versions: the look-up sees the change";
    h.event().entry(EntryRow("12", "ES", "ANN", "MIATA").inGroup("D"));
    frmEntry& s = h.open<frmEntry>();
    ASSERT_TRUE(h.loaded());
    h.dialogs().clear();
    const store::CommandScope oneCommand;
    s.lstCurrentEntries->setCurrentRow(0);
    testkit::ScreenHarness::doubleClick(s.lstCurrentEntries, 0);
    otherSetsDriver("  12", "BOB");
    s.txtInpCarDesc->setText(QStringLiteral("CIVIC"));
    s.cmdUpdateEntry->click();
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_EQ(h.dialogs().messages()[0].text, store::changedByAnotherWorkstation());
    EXPECT_EQ(form(s), (QStringList{"  12", "ES", "BOB", "MIATA", "ES", "ES", "D"}));
    const std::optional<testkit::StoredEntry> stored =
        EventFixture::read(h.eventPath(), "12", "ES");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->driver, "BOB");
    EXPECT_EQ(stored->car, "MIATA");
}

} // namespace
