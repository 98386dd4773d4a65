// The entry form without a screen: exit steps and the class derivation, the form check, and the
// store commands Add and Update.
#include "registration/entry_form.h"

#include "store/event_handles.h"
#include "store/recordset.h"
#include "support/event_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using registration::EntryField;
using registration::EntryForm;
using registration::Refusal;
using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;
using F = EntryField;

// Each test runs on its own database in a temporary directory. Rows go in through the fixture
// first, then open() hands the file over to the store's shared cursors, which the form's lookups
// and commands work on. To look at stored rows afterwards, a test closes the store and reads the
// file back through EventFixture, so CloseEventDatabase is called a second time in TearDown and
// must bear that.
class EntryFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test runs against a path
        // that does not exist.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("event.db"));
        fixture = std::make_unique<EventFixture>(path);
        // The expectations below hang on these rows: STS has its group in lower case to show the
        // upper-casing, NOV has a row of its own, and neither LAD nor Z has one.
        fixture->pax(
            {PaxRow("STS", "0.8", "e"), PaxRow("ES", "0.8", "D"), PaxRow("NOV", "1", "N")});
    }
    // The cursors are shared by the whole program, so they are closed here, while the directory
    // still exists and before the next test opens another file.
    void TearDown() override { store::CloseEventDatabase(); }

    // Writes the fixture and opens the shared cursors on it.
    void open()
    {
        // The fixture lets go of the file before the store opens it, so rows wanted from the
        // fixture must be added before open() is called.
        fixture->close();
        store::OpenEventDatabase(path);
    }

    // A form as the operator leaves it: each field typed and left in the screen's order.
    static EntryForm typed(const QString& car, const QString& cls, const QString& driver,
                           const QString& carDesc)
    {
        // Bump class, PAX class and group are not typed: leaving the class fills them. With "12"
        // and "STS" the form ends with car "  12", bump STS, PAX class STS and group "E". A test
        // that wants other values there must set them after this call. It needs open() first, as
        // the group comes from the class table.
        EntryForm form;
        form.New();
        const std::pair<F, QString> steps[] = {
            {F::Car, car}, {F::Class, cls}, {F::Driver, driver}, {F::CarDesc, carDesc}};
        for (const auto& [field, text] : steps) {
            form.setText(field, text);
            form.leave(field);
        }
        return form;
    }

    // Declared first and so destroyed last: the directory is removed only after the fixture that
    // wrote into it is gone.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<EventFixture> fixture;
};

TEST_F(EntryFormTest, FieldsHoldTheirLimitAndTheCarNumberIsPaddedOnLeaving)
{
    open();
    EntryForm form;
    // A form just constructed holds empty texts, unlike one after New, which holds a blank in each
    // field; the end of this test checks the other state.
    for (F f : registration::kEntryFields)
        EXPECT_EQ(form.text(f), "") << "empty at first";
    form.setText(F::Driver, QString(35, QLatin1Char('x')));
    EXPECT_EQ(form.text(F::Driver), QString(30, QLatin1Char('x'))) << "cut to the limit";
    // The group takes one character, so the second is dropped by setText itself, before the field
    // is left.
    form.setText(F::Group, QStringLiteral("ab"));
    EXPECT_EQ(form.text(F::Group), "a");

    // Blanks around the number are dropped and the rest is set to the right in four places: " 12 "
    // becomes "12", then "  12". Zeros are kept, so "7" and "007" stay different numbers, and an
    // empty field becomes four blanks.
    const struct
    {
        const char* typed;
        const char* left;
    } cars[] = {{"7", "   7"}, {"0007", "0007"}, {" 12 ", "  12"}, {"007", " 007"}, {"", "    "}};
    for (const auto& c : cars) {
        form.setText(F::Car, QLatin1String(c.typed));
        form.leave(F::Car);
        EXPECT_EQ(form.text(F::Car), QLatin1String(c.left)) << c.typed;
    }

    // The other fields are upper-cased in place, blanks kept.
    for (F f : {F::Driver, F::CarDesc, F::Bump, F::PaxClass, F::Group}) {
        form.setText(f, QStringLiteral(" ab "));
        form.leave(f);
        // The expected text is cut to the field's own limit: the group keeps just the leading
        // blank of " ab ". The class is not in this list because leaving it also rewrites other
        // fields; the next test covers it.
        EXPECT_EQ(form.text(f), QStringLiteral(" AB ").left(registration::fieldInfo(f).maxLength));
    }
    form.New();
    for (F f : registration::kEntryFields)
        EXPECT_EQ(form.text(f), " ") << "New leaves a single blank";
}

TEST_F(EntryFormTest, ClassDerivationBySuffix)
{
    // A last letter N, L or Z is a suffix: it gives the bump class NOV, LAD or Z, and what stands
    // before it is the PAX class. Without a suffix both are copies of the class. The group is
    // looked up under the bump class and is a blank when there is no such row: "stsn" gives NOV,
    // STS and NOV's group N, while "STSL" gives LAD, STS and a blank.
    const struct
    {
        const char* cls;
        bool zRow; // the class table has a class "Z" (group "P")
        const char* leftClass;
        const char* bump;
        const char* paxClass;
        const char* group;
    } cases[] = {
        {"stsn", false, "STSN", "NOV", "STS", "N"}, // group of class NOV
        {"STSL", false, "STSL", "LAD", "STS", " "}, // no class LAD in the table
        {"STSZ", true, "STSZ", "Z", "STS", "P"},    // group of class Z
        {"STSZ", false, "STSZ", "Z", "STS", " "},
        {"STS", false, "STS", "STS", "STS", "E"}, // the table's "e", upper-cased
        {"N", false, "N", "NOV", "", "N"},
        {"NOV", false, "NOV", "NOV", "NOV", "N"}, // ends in V: no suffix
        {"es ", false, "ES ", "ES ", "ES ", "D"}, // blanks copied; the lookup ignores them
        {"", false, "", "", "", " "},
    };
    // Adds to the rows from SetUp. A lookup matching only the start of a name would find this row
    // for Z and give group Q, where the case without a class Z expects a blank.
    fixture->pax(PaxRow("ZZ", "1", "Q")); // a class that only starts with Z
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + (c.zRow ? " with class Z" : ""));
        if (c.zRow) {
            // The fixture is closed by now, so the row goes in through the store's own cursor.
            store::rsPax->AddNew();
            store::rsPax->Fields("Class") = "Z";
            store::rsPax->Fields("ClassGroup") = "P";
            store::rsPax->Update();
        }
        EntryForm form;
        form.setText(F::Class, QLatin1String(c.cls));
        form.leave(F::Class);
        EXPECT_EQ(form.text(F::Class), QLatin1String(c.leftClass));
        EXPECT_EQ(form.text(F::Bump), QLatin1String(c.bump));
        EXPECT_EQ(form.text(F::PaxClass), QLatin1String(c.paxClass));
        EXPECT_EQ(form.text(F::Group), QLatin1String(c.group));
        // The row is taken out again because the next case has the same class and expects no Z;
        // left in, it would give group P there. Seek makes the Z row current, which is the one
        // Delete removes.
        if (c.zRow) {
            store::rsPax->Index(QStringLiteral("class"));
            store::rsPax->Seek(QStringLiteral("="), QStringLiteral("Z"));
            store::rsPax->Delete();
        }
    }
}

TEST_F(EntryFormTest, LeavingTheClassAgainReplacesTypedDerivedFields)
{
    open();
    EntryForm form = typed("12", "STS", "SMITH", "MIATA");
    form.setText(F::Bump, QStringLiteral("ES"));
    form.setText(F::PaxClass, QStringLiteral("ES"));
    form.setText(F::Group, QStringLiteral("X"));
    // The class text has not changed since typed() left it, yet the derivation runs again: it
    // follows every leaving of the field, not a change of its text. So ES, ES and X give way to
    // STS, STS and E.
    form.leave(F::Class);
    EXPECT_EQ(form.text(F::Bump), "STS");
    EXPECT_EQ(form.text(F::PaxClass), "STS");
    EXPECT_EQ(form.text(F::Group), "E");
}

TEST_F(EntryFormTest, CheckStopsAtTheFirstFaultWithItsMessageAndField)
{
    // Each case spoils a form that would pass. Most set the text without leaving the field, so the
    // check sees it raw. That is why "STSn" is refused: the suffix counts in upper case only,
    // although a class in lower case such as "sts" passes. A PAX class may not carry a suffix at
    // all, hence the refusal of ESN.
    const struct
    {
        const char* name;
        std::function<void(EntryForm&)> spoil;
        const char* text;
        const char* title;
        F focus;
    } cases[] = {
        {"car 12a", [](EntryForm& f) { f.setText(F::Car, "12a"); },
         "Car number must be a valid number", "Number Check", F::Car},
        {"car empty", [](EntryForm& f) { f.setText(F::Car, ""); },
         "Car number must be a valid number", "Number Check", F::Car},
        {"car blank", [](EntryForm& f) { f.setText(F::Car, " "); },
         "Car number must be a valid number", "Number Check", F::Car},
        {"car 1e", [](EntryForm& f) { f.setText(F::Car, "1e"); },
         "Car number must be a valid number", "Number Check", F::Car},
        // Every later field is wrong too: only the first fault is told.
        {"all wrong",
         [](EntryForm& f) {
             for (F field : registration::kEntryFields)
                 f.setText(field, "x");
         },
         "Car number must be a valid number", "Number Check", F::Car},
        {"class unknown", [](EntryForm& f) { f.setText(F::Class, "XS"); },
         "Class is invalid. Please enter a valid class.", "Class Check", F::Class},
        {"class N alone",
         [](EntryForm& f) {
             // Leaving the field derives bump class NOV, which has a row, and an empty PAX class.
             // The fault told is still that of the class, which is checked before the PAX class.
             f.setText(F::Class, "N");
             f.leave(F::Class);
         },
         "Class is invalid. Please enter a valid class.", "Class Check", F::Class},
        {"class suffix lower case", [](EntryForm& f) { f.setText(F::Class, "STSn"); },
         "Class is invalid. Please enter a valid class.", "Class Check", F::Class},
        {"bump Z without a class Z",
         [](EntryForm& f) {
             // The class itself passes, since STS is in the table; the derived bump class Z is
             // what has no row.
             f.setText(F::Class, "STSZ");
             f.leave(F::Class);
         },
         "Bumped class is invalid. Please enter a valid class.", "Class Check", F::Bump},
        {"bump blank", [](EntryForm& f) { f.setText(F::Bump, " "); },
         "Bumped class is invalid. Please enter a valid class.", "Class Check", F::Bump},
        {"pax class ESN", [](EntryForm& f) { f.setText(F::PaxClass, "ESN"); },
         "Pax class is invalid. Please enter a valid class.", "Class Check", F::PaxClass},
        {"pax class blank", [](EntryForm& f) { f.setText(F::PaxClass, "  "); },
         "Pax class is invalid. Please enter a valid class.", "Class Check", F::PaxClass},
        {"driver blanks", [](EntryForm& f) { f.setText(F::Driver, "   "); },
         "Must have a driver name entered.", "Driver Check", F::Driver},
        {"car description empty", [](EntryForm& f) { f.setText(F::CarDesc, ""); },
         "Must have a car description.", "Car Check", F::CarDesc},
        // A control character, typed or pasted into any field, before every other fault: a NUL
        // would cut the text short where it is read back, an ESC would command a terminal.
        {"NUL in the driver",
         [](EntryForm& f) { f.setText(F::Driver, QString::fromUtf8("NU\0LL", 5)); },
         "The driver holds a NUL byte, which cannot be stored. Please correct.", "Driver Check",
         F::Driver},
        {"ESC in the car description", [](EntryForm& f) { f.setText(F::CarDesc, "\x1b[2JMIATA"); },
         "The car description holds a control character (ESC), which cannot be stored. Please "
         "correct.",
         "Car Check", F::CarDesc},
        {"BEL in the class group", [](EntryForm& f) { f.setText(F::Group, "\a"); },
         "The class group holds a control character (BEL), which cannot be stored. Please "
         "correct.",
         "Class Check", F::Group},
        {"CSI in the PAX class",
         [](EntryForm& f) { f.setText(F::PaxClass, QStringLiteral("ES\u009b")); },
         "The PAX class holds a control character (U+009B), which cannot be stored. Please "
         "correct.",
         "Class Check", F::PaxClass},
        {"BS in the car number, every field wrong",
         [](EntryForm& f) {
             for (F field : registration::kEntryFields)
                 f.setText(field, "x");
             // The class holds a control character too, a tab, so this case also shows that among
             // several such faults the car number's comes first.
             f.setText(F::Class, "S\tS");
             f.setText(F::Car, "1\b");
         },
         "The car number holds a control character (BS), which cannot be stored. Please correct.",
         "Number Check", F::Car},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EntryForm form = typed("12", "STS", "SMITH", "MIATA");
        c.spoil(form);
        const std::optional<Refusal> fault = form.CheckEntryForm();
        // Fatal on purpose: the lines below dereference the refusal, which does not exist if the
        // check passed.
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->text, QLatin1String(c.text));
        EXPECT_EQ(fault->title, QLatin1String(c.title));
        EXPECT_EQ(fault->focus, c.focus);
    }
}

TEST_F(EntryFormTest, PassingCheckNormalisesOnlyNumberDriverCarAndAnEmptyGroup)
{
    open();
    // The group is filled only when it is empty or blank. The row for ESL shows that a bump class
    // LAD passes without a class table row, its group then being a blank, whereas a bump class Z
    // without one is refused.
    const struct
    {
        const char* cls;
        const char* bump;
        const char* paxClass;
        const char* group;
        const char* groupAfter;
    } cases[] = {
        {"sts", "sts", "sts", " ", "E"},  // class texts stay as typed
        {"STSN", "NOV", "STS", " ", "N"}, // group of the bump class NOV
        {"ESL", "LAD", "ES", "", " "},    // LAD has no row of its own
        {"NOV", "NOV", "NOV", "", "N"},   // no suffix: the group of NOV
        {"ESZ", "ESN", "ES", " ", "D"},   // a bump with N dropped; group of the PAX class
        {"ES", "ES", "ES", "x", "x"},     // a filled group stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        // Built without New and without leaving any field, so nothing is derived or padded
        // beforehand: every change seen below is the work of CheckEntryForm.
        EntryForm form;
        form.setText(F::Car, "7");
        form.setText(F::Class, QLatin1String(c.cls));
        form.setText(F::Bump, QLatin1String(c.bump));
        form.setText(F::PaxClass, QLatin1String(c.paxClass));
        form.setText(F::Driver, "smith ");
        form.setText(F::CarDesc, "miata");
        form.setText(F::Group, QLatin1String(c.group));
        EXPECT_FALSE(form.CheckEntryForm());
        EXPECT_EQ(form.text(F::Car), "   7");
        EXPECT_EQ(form.text(F::Class), QLatin1String(c.cls));
        EXPECT_EQ(form.text(F::Bump), QLatin1String(c.bump));
        EXPECT_EQ(form.text(F::Driver), "SMITH ");
        EXPECT_EQ(form.text(F::CarDesc), "MIATA");
        EXPECT_EQ(form.text(F::Group), QLatin1String(c.groupAfter));
    }

    // A bump class "Z" takes the group of the PAX class here, not the group of class Z.
    store::rsPax->AddNew();
    // Without this row the check would refuse bump class Z and never come to the group.
    store::rsPax->Fields("Class") = "Z";
    store::rsPax->Fields("ClassGroup") = "P";
    store::rsPax->Update();
    EntryForm form = typed("12", "STSZ", "SMITH", "MIATA");
    // Leaving the class took P from class Z. Once the group is blanked, the check fills it with E
    // from STS instead, so the two ways to a group can differ for the same entry.
    EXPECT_EQ(form.text(F::Group), "P");
    form.setText(F::Group, " ");
    EXPECT_FALSE(form.CheckEntryForm());
    EXPECT_EQ(form.text(F::Group), "E");
}

TEST_F(EntryFormTest, NoviceClassPassesWithoutAClassTableRow)
{
    // SetUp has already given the first database a NOV row, so this test needs a second one with
    // an empty class table.
    store::CloseEventDatabase();
    fixture.reset();
    QTemporaryDir other;
    const QString file = other.filePath(QStringLiteral("empty.db"));
    EventFixture(file).close();
    store::OpenEventDatabase(file);
    EntryForm form = typed("1", "NOV", "A", "B");
    // With no row to look up, the group is a blank, and the check lets the form pass with it.
    EXPECT_EQ(form.text(F::Group), " ");
    EXPECT_FALSE(form.CheckEntryForm());
}

TEST_F(EntryFormTest, AddStoresANewEntryOncePerCarAndClass)
{
    open();
    EntryForm form = typed("12", "sts", "smith ", "miata");
    // Add returns the refusal, so an empty result means the entry was stored.
    ASSERT_FALSE(form.Add());
    // Same car, other class: the car number alone does not make a duplicate, only the pair does.
    EntryForm ladies = typed("12", "STSL", "JONES", "MIATA");
    ASSERT_FALSE(ladies.Add());
    EXPECT_EQ(store::rsEntries->RecordCount(), 2);

    EntryForm again = typed("12", "STS", "OTHER", "CAR");
    const std::optional<Refusal> duplicate = again.Add();
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->text, "Car/Class already in entry list. Please correct.");
    EXPECT_EQ(duplicate->title, "Duplicate");
    // The fault lies in the pair of car and class, so no single field is named to go back to.
    EXPECT_FALSE(duplicate->focus);
    EXPECT_EQ(again.text(F::Driver), "OTHER") << "the form keeps its contents";
    EXPECT_EQ(store::rsEntries->RecordCount(), 2);

    EntryForm bad = typed("12a", "STS", "A", "B");
    EXPECT_TRUE(bad.Add());
    EXPECT_EQ(store::rsEntries->RecordCount(), 2) << "a failed check stores nothing";

    store::CloseEventDatabase();
    // The number is asked for as "12" although the row holds it padded as "  12", which the next
    // check confirms.
    const auto stored = EventFixture::read(path, "12", "STS");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->carNumb, "  12");
    EXPECT_EQ(stored->cls, "STS");
    EXPECT_EQ(stored->bump, "STS");
    EXPECT_EQ(stored->paxClass, "STS");
    EXPECT_EQ(stored->driver, "SMITH ") << "texts are stored as the fields hold them";
    EXPECT_EQ(stored->car, "MIATA");
    EXPECT_EQ(stored->group, "E");
    // A new entry starts without runs: both best times stand at 999.999, and each of the six runs
    // has time "0" and no cones.
    EXPECT_EQ(stored->bestTime, "999.999");
    EXPECT_EQ(stored->bestPax, "999.999");
    EXPECT_EQ(stored->times, QStringList(6, QStringLiteral("0")));
    EXPECT_EQ(stored->cones, QList<int>(6, 0));
    EXPECT_FALSE(stored->modified);
    const auto ladiesRow = EventFixture::read(path, "12", "STSL");
    ASSERT_TRUE(ladiesRow);
    EXPECT_EQ(ladiesRow->bump, "LAD");
    EXPECT_EQ(ladiesRow->paxClass, "STS");
}

TEST_F(EntryFormTest, UpdateChangesTheEntryAndKeepsItsRuns)
{
    // Two runs, best times and the modified mark are set so that the end of the test can show
    // Update leaves them alone.
    fixture->entry(EntryRow("12", "STS", "SMITH", "MIATA")
                       .inGroup("E")
                       .best("45.123", "36.098")
                       .run("47.5", 2)
                       .run("45.123", 0)
                       .markedModified());
    open();

    EntryForm missing = typed("13", "STS", "SMITH", "MIATA");
    const std::optional<Refusal> notFound = missing.Update();
    ASSERT_TRUE(notFound);
    EXPECT_EQ(notFound->text, "Car/Class not found.  Please us Add to add a new entry.");
    EXPECT_EQ(notFound->title, "Not Found");
    // An entry that is not found is refused, not added.
    EXPECT_EQ(store::rsEntries->RecordCount(), 1);

    EntryForm form = typed("12", "STS", "brown", "civic");
    // Set after typed(), since leaving the class would overwrite them. The group is not left
    // either, so its "d" reaches Update in lower case; it is stored as D, although the check alone
    // leaves a filled group as it is.
    form.setText(F::Bump, "ES");
    form.setText(F::PaxClass, "ES");
    form.setText(F::Group, "d");
    ASSERT_FALSE(form.Update());

    store::CloseEventDatabase();
    const auto stored = EventFixture::read(path, "12", "STS");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->driver, "BROWN");
    EXPECT_EQ(stored->car, "CIVIC");
    EXPECT_EQ(stored->bump, "ES");
    EXPECT_EQ(stored->paxClass, "ES");
    EXPECT_EQ(stored->group, "D");
    EXPECT_EQ(stored->bestTime, "45.123");
    // The PAX class went from STS to ES, yet the best PAX time stays as it was: Update does not
    // work it out again.
    EXPECT_EQ(stored->bestPax, "36.098");
    EXPECT_EQ(stored->times.mid(0, 3), (QStringList{"47.5", "45.123", "0"}));
    EXPECT_EQ(stored->cones.mid(0, 2), (QList<int>{2, 0}));
    EXPECT_TRUE(stored->modified);
    EXPECT_EQ(EventFixture::entryCount(path), 1);
}

TEST_F(EntryFormTest, ListLinesEditAndCopyToForm)
{
    // Fills the driver's column completely, so that the line has no padding and any shift of the
    // columns would show.
    const QString longName = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"); // 30
    fixture
        ->entries({EntryRow("7", "STSL", longName, "MIATA").bumpTo("LAD").paxAs("STS").inGroup("E"),
                   EntryRow("12", "ES", "SMITH", "RX7").inGroup("D"),
                   EntryRow("007", "ES", "BOND", "DB5").inGroup("D")})
        .history("5", "ESN", "NEW", "FIT");
    open();
    const QStringList lines = registration::listLines(*store::rsEntries);
    ASSERT_EQ(lines.size(), 3);
    // Columns of fixed width: four for the car, a blank, four for the class, a blank and thirty
    // for the driver, 40 in all. Edit and CopyToForm find their row from such a line, so its
    // layout must stay in step with them.
    EXPECT_EQ(lines[0], QStringLiteral("   7 STSL ") + longName);
    EXPECT_EQ(lines[1], QStringLiteral("  12 ES   SMITH").leftJustified(40));
    EXPECT_EQ(lines[2], QStringLiteral(" 007 ES   BOND").leftJustified(40)) << "007 is not 7";
    for (const QString& l : lines)
        EXPECT_EQ(l.size(), registration::kListLineWidth);
    EXPECT_EQ(registration::entryCountText(0), "   0");
    EXPECT_EQ(registration::entryCountText(3), "   3");

    EntryForm form;
    EXPECT_FALSE(form.Edit(QString())) << "nothing selected";
    EXPECT_EQ(form.text(F::Car), "");
    ASSERT_TRUE(form.Edit(lines[0]));
    // In the order of the EntryField values, which serve as indexes here: car, class, driver, car
    // description, bump class, PAX class, group.
    const QStringList seven = {"   7", "STSL", longName, "MIATA", "LAD", "STS", "E"};
    for (F f : registration::kEntryFields)
        EXPECT_EQ(form.text(f), seven[int(f)]);

    const QStringList perm = registration::listLines(*store::rsHistory);
    ASSERT_EQ(perm, QStringList{QStringLiteral("   5 ESN  NEW").leftJustified(40)});
    EntryForm copy;
    copy.New();
    EXPECT_FALSE(copy.CopyToForm(QString()));
    ASSERT_TRUE(copy.CopyToForm(perm[0]));
    // The history row was given only number, class, driver and car. The last three are what the
    // class derivation makes of ESN: bump class NOV, PAX class ES and NOV's group N.
    const QStringList copied = {"   5", "ESN", "NEW", "FIT", "NOV", "ES", "N"};
    for (F f : registration::kEntryFields)
        EXPECT_EQ(copy.text(f), copied[int(f)]);
}

TEST_F(EntryFormTest, ClearEntriesLeavesThePermanentNumbers)
{
    fixture->entries({EntryRow("1", "ES"), EntryRow("2", "ES"), EntryRow("2", "STS")})
        .history("1", "ES");
    open();
    // The result is the number of entries removed, here three, with car 2 counted once for each of
    // its classes; on an empty list it is 0. The history keeps its row even though the same car
    // and class was among the entries.
    EXPECT_EQ(registration::ClearEntries(*store::rsEntries), 3);
    EXPECT_EQ(store::rsEntries->RecordCount(), 0);
    EXPECT_EQ(store::rsHistory->RecordCount(), 1);
    EXPECT_EQ(registration::ClearEntries(*store::rsEntries), 0);
}

} // namespace
