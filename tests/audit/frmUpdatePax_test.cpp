/*
 * Runs the PAX table editor on an event file and compares what its grid shows with what the file
 * holds. SetUp writes three rows and closes the file, and loadedForm() opens the editor on it. The
 * tests change cells with typeInto() or setCell(), leave the row with a button, and read the table
 * back with stored() over a separate connection. A changed row is written when it is left, so a
 * move or a close has to come between an edit and the check of the file. Messages are caught by
 * the scripted dialogs and counted there.
 */
#include "audit/frmUpdatePax.h"
#include "store/event_database.h"
#include "support/screen_harness.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using store::RunTime;

// One row of the pax table as the tests expect it. The factor is text, so that it can be compared
// with the stored text exactly as well as by its number.
struct PaxFixtureRow
{
    const char* cls;
    const char* pax;
    const char* group;
    int count;
    const char* description;
};

// The grid keeps this order, and the tests address rows by it: 0 is ES, 1 is STR, 2 is NOV, and an
// added row becomes 3. Inserting a row here shifts those numbers.
constexpr PaxFixtureRow kRows[] = {
    {"ES", "0.795", "D", 3, "E Street"},
    {"STR", "0.827", "E", 0, "Street Touring Roadster & Coupe"},
    {"NOV", "1", "F", 5, "Novice"},
};

class UpdatePax : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = h.eventPath();
        testkit::EventFixture& event = h.event();
        for (const PaxFixtureRow& r : kRows)
            event.pax(testkit::PaxRow(QString::fromLatin1(r.cls), QString::fromLatin1(r.pax),
                                      QString::fromLatin1(r.group),
                                      QString::fromLatin1(r.description), r.count));
        // The fixture's connection is closed before any editor opens, so the editor and stored()
        // are not held up by a writer on the same file.
        event.close();
    }

    // The editor as the main menu opens it, on the fixture's event file.
    struct Opened
    {
        // A plain pointer that owns nothing: dropping an Opened neither closes nor destroys the
        // form. The arrow serves calls on the form itself, get() the helpers that take a widget.
        audit::frmUpdatePax* form;
        audit::frmUpdatePax* get() const { return form; }
        audit::frmUpdatePax* operator->() const { return form; }
    };
    Opened loadedForm()
    {
        auto& form = h.open<audit::frmUpdatePax>(path);
        EXPECT_TRUE(h.loaded());
        return {&form};
    }
    static QTableView* grid(QWidget* form) { return form->findChild<QTableView*>("DBGrid1"); }
    static QAbstractItemModel* model(QWidget* form) { return grid(form)->model(); }
    static void click(QWidget* form, const char* button)
    {
        auto* b = form->findChild<QPushButton*>(QLatin1String(button));
        // ASSERT leaves this helper and not the test that called it, so a missing button is
        // reported here and the test runs on.
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    static int column(QWidget* form, const char* name)
    {
        QAbstractItemModel* m = model(form);
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == QLatin1String(name))
                return c;
        // A header that is not there gives -1. No cell has that column, so setCell() then fails at
        // setData instead of changing another column.
        return -1;
    }
    // Typed into the cell's editor and Enter pressed, as the operator does.
    static void typeInto(QWidget* form, int row, const char* col, const QString& text)
    {
        // This takes the operator's way, through the view's editor and its delegate, while
        // setCell() hands the value straight to the model.
        QTableView* view = grid(form);
        const QModelIndex cell = model(form)->index(row, column(form, col));
        view->setCurrentIndex(cell);
        view->edit(cell);
        QLineEdit* editor = nullptr; // the open one; closed editors may linger hidden
        for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
            if (!e->isHidden())
                editor = e;
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's delegate commits the text on Enter through a queued call, so the value reaches the
        // model once the events have been processed.
        QCoreApplication::processEvents();
    }
    static void setCell(QWidget* form, int row, const char* col, const QString& text)
    {
        QAbstractItemModel* m = model(form);
        // The row has to be current first: the screen writes a row when the operator leaves it, so
        // an edit on a row that was never entered would not be saved by the next move.
        grid(form)->setCurrentIndex(m->index(row, column(form, col)));
        ASSERT_TRUE(m->setData(m->index(row, column(form, col)), text));
    }

    // The pax table as a fresh store connection reads it: class -> all columns as text.
    QMap<QString, QStringList> stored() const
    {
        // A connection opened for this one reading sees what is in the file, and not what the
        // editor still holds unsaved in its model.
        auto db = store::EventDatabase::open(path);
        store::Recordset& pax = db->OpenRecordset(QStringLiteral("pax"));
        QMap<QString, QStringList> rows;
        pax.Index(QStringLiteral("class"));
        for (pax.MoveFirst(); !pax.Eof(); pax.MoveNext()) {
            QStringList cells;
            // The order sets the positions used with value(): 0 is the factor, 1 the group, 2 the
            // car count, 3 the description.
            for (const char* c : {"pax", "ClassGroup", "CarCount", "Description"})
                cells << pax.Fields(QLatin1String(c)).text();
            // The map sorts by class, so keys() gives alphabetical order and not the grid's.
            rows.insert(pax.Fields(QStringLiteral("Class")).text(), cells);
        }
        return rows;
    }

    // The harness must stay above dialogs, which is a reference into it and is bound in the order
    // of declaration.
    testkit::ScreenHarness h;
    testkit::ScriptedDialogs& dialogs = h.dialogs();
    QString path;
};

TEST_F(UpdatePax, ListsEveryRowAndColumnOfThePaxTable)
{
    auto form = loadedForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Update Pax"));
    auto* label = form->findChild<QLabel*>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Update PAX Values"));
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(form->findChild<QPushButton*>("cmdExitForm")->text(), QStringLiteral("E&xit"));
    ASSERT_NE(form->findChild<QWidget*>("datAxDB"), nullptr);

    QAbstractItemModel* m = model(form.get());
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    // The order of the columns is checked before the loop below, which reads them by number from 0
    // to 4.
    EXPECT_EQ(headers, (QStringList{"Class", "pax", "ClassGroup", "CarCount", "Description"}));
    ASSERT_EQ(m->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(m->index(r, 0).data().toString(), QLatin1String(kRows[r].cls));
        // The factor is compared as a number, because the model may hold it as one and not as the
        // text that was stored.
        EXPECT_DOUBLE_EQ(m->index(r, 1).data().toDouble(),
                         QString::fromLatin1(kRows[r].pax).toDouble());
        EXPECT_EQ(m->index(r, 2).data().toString(), QLatin1String(kRows[r].group));
        EXPECT_EQ(m->index(r, 3).data().toInt(), kRows[r].count);
        EXPECT_EQ(m->index(r, 4).data().toString(), QLatin1String(kRows[r].description));
    }
    // Factors show every decimal, with a point whatever the locale.
    auto* delegate = qobject_cast<QStyledItemDelegate*>(grid(form.get())->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // German writes 0.8125 with a comma, so passing that locale shows that the delegate ignores
    // it.
    EXPECT_EQ(delegate->displayText(QVariant(0.8125), QLocale(QLocale::German)),
              QStringLiteral("0.8125"));
    EXPECT_TRUE(testkit::noMessageShown(dialogs));
}

TEST_F(UpdatePax, AChangedRowIsWrittenWhenTheOperatorLeavesIt)
{
    auto form = loadedForm();
    QTableView* view = grid(form.get());
    // Typed into the cell's editor, as the operator does.
    const QModelIndex cell = model(form.get())->index(0, column(form.get(), "pax"));
    view->setCurrentIndex(cell);
    view->edit(cell);
    // No editor has been opened before on this form, so the first one found is the open one and
    // needs no check for hidden leftovers.
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("0.795"));
    editor->setText(QStringLiteral("0.8125"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Still on the row: nothing is written yet.
    EXPECT_EQ(stored().value("ES").value(0), QStringLiteral("0.795"));

    // The move from row 0 to row 1 is what triggers the writing: the file still held 0.795 just
    // before and holds 0.8125 after it.
    click(form.get(), "cmdNext");
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(stored().value("ES").value(0), QStringLiteral("0.8125"));

    // Closing writes the row the operator is on.
    setCell(form.get(), 1, "Description", QStringLiteral("STREET TOURING R"));
    click(form.get(), "cmdExitForm");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(stored().value("STR").value(3), QStringLiteral("STREET TOURING R"));
    EXPECT_TRUE(testkit::noMessageShown(dialogs));
    // The connection is gone with the screen.
    for (const QString& name : QSqlDatabase::connectionNames())
        EXPECT_FALSE(name.startsWith(QStringLiteral("frmUpdatePax"))) << name.toStdString();
}

TEST_F(UpdatePax, AddsAndDeletesRows)
{
    auto form = loadedForm();
    QAbstractItemModel* m = model(form.get());
    click(form.get(), "cmdAddRow");
    ASSERT_EQ(m->rowCount(), 4);
    // The new row is appended and made current, so the values set next go into it.
    EXPECT_EQ(grid(form.get())->currentIndex().row(), 3);
    setCell(form.get(), 3, "Class", QStringLiteral("Z"));
    setCell(form.get(), 3, "pax", QStringLiteral("1.000"));
    setCell(form.get(), 3, "ClassGroup", QStringLiteral("F"));
    setCell(form.get(), 3, "Description", QStringLiteral("Scored on PAX"));
    click(form.get(), "cmdFirst");
    // "1.000" is stored as a number and reads back as "1". The car count was never entered and
    // reads "0", the default of its column.
    EXPECT_EQ(stored().value("Z"), (QStringList{"1", "F", "0", "Scored on PAX"}));
    EXPECT_EQ(m->rowCount(), 4);

    // Delete key on the row of STR.
    grid(form.get())->setCurrentIndex(m->index(1, 0));
    // The key goes to the grid with no cell editor open, so it removes the row and not a
    // character. The file is checked without a move in between: a deletion does not wait for the
    // row to be left.
    QTest::keyClick(grid(form.get()), Qt::Key_Delete);
    EXPECT_FALSE(stored().contains("STR"));
    EXPECT_EQ(m->rowCount(), 3);
    // NOV closes the gap and moves up from row 2 to row 1.
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("NOV"));

    // The Delete button on ES.
    grid(form.get())->setCurrentIndex(m->index(0, 2));
    // The current cell is in the third column here, so the button has to delete the whole row
    // whichever cell is selected.
    click(form.get(), "cmdDeleteRow");
    EXPECT_EQ(stored().keys(), (QStringList{"NOV", "Z"}));
    EXPECT_TRUE(testkit::noMessageShown(dialogs));
}

TEST_F(UpdatePax, AnAddedRowLeftEmptyIsDropped)
{
    auto form = loadedForm();
    click(form.get(), "cmdAddRow");
    ASSERT_EQ(model(form.get())->rowCount(), 4);
    // Leaving the untouched row takes it out of the grid again. An empty class is not reported as
    // a mistake, since nothing was typed.
    click(form.get(), "cmdFirst");
    EXPECT_EQ(model(form.get())->rowCount(), 3);
    EXPECT_EQ(stored().size(), 3);
    EXPECT_TRUE(testkit::noMessageShown(dialogs));
}

TEST_F(UpdatePax, ARefusedValueIsShownInTheOperatorsWordsAndNotWritten)
{
    struct Case
    {
        const char* column;
        const char* value;
        const char* message;
    };
    // The whole table is kept, so the comparison also catches a refused value that disturbed
    // another column or row.
    const auto before = stored();
    // Each value breaks one rule by a little: "ABCDE" has five characters where four fit, "DD" has
    // two where one fits, and 70000 is a whole number but lies above 32767. The message about the
    // class names no row, as the class itself is the wrong value.
    const Case cases[] = {
        {"Class", "ABCDE", "The class must be at most 4 characters, such as STR."},
        {"pax", "fast", "The PAX factor of ES must be a number from 0 to 10, such as 0.823."},
        {"CarCount", "many",
         "The car count of ES must be a whole number from -32768 to 32767, such as 12."},
        {"CarCount", "70000",
         "The car count of ES must be a whole number from -32768 to 32767, such as 12."},
        {"ClassGroup", "DD", "The class group of ES must be one character, such as E."},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        // Every case opens the editor anew, so no refused value is carried over into the next one.
        auto form = loadedForm();
        setCell(form.get(), 0, c.column, QString::fromLatin1(c.value));
        click(form.get(), "cmdNext");
        ASSERT_EQ(dialogs.messages().size(), 1) << c.column << "=" << c.value;
        EXPECT_EQ(dialogs.messages().front().text,
                  QString::fromLatin1(c.message) + QStringLiteral(" The row was not saved."));
        EXPECT_EQ(stored(), before) << c.column << "=" << c.value;
        // The grid shows the stored row again.
        EXPECT_EQ(model(form.get())->index(0, 0).data().toString(), QStringLiteral("ES"));
        EXPECT_DOUBLE_EQ(model(form.get())->index(0, 1).data().toDouble(), 0.795);
        form->close();
        // Still one message: the refused value was dropped when it was reported, so closing finds
        // nothing left to write or complain about.
        EXPECT_EQ(dialogs.messages().size(), 1);
    }
}

// After a row is written the grid shows what the file holds: every added row, and nothing
// for a value left out (the file stores NULL, or the column's default).
TEST_F(UpdatePax, AddedRowsShowWhatTheFileHolds)
{
    auto form = loadedForm();
    QAbstractItemModel* m = model(form.get());
    auto* delegate = qobject_cast<QStyledItemDelegate*>(grid(form.get())->itemDelegate());
    // The lambda captures m and delegate by reference. When both are set to the reopened form
    // further down, the same lambda reads that form.
    const auto shown = [&](int row) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << delegate->displayText(m->index(row, c).data(), QLocale());
        return cells;
    };
    click(form.get(), "cmdAddRow");
    // The car count is blank too, although its column has a default: the default appears once the
    // row has been stored and read back.
    EXPECT_EQ(shown(3), (QStringList{"", "", "", "", ""})) << "nothing is stored yet";
    typeInto(form.get(), 3, "Class", QStringLiteral("Z"));
    typeInto(form.get(), 3, "pax", QStringLiteral("1"));
    typeInto(form.get(), 3, "ClassGroup", QStringLiteral("P"));
    typeInto(form.get(), 3, "CarCount", QStringLiteral("0"));
    typeInto(form.get(), 3, "Description", QStringLiteral("PAX Z"));
    click(form.get(), "cmdFirst");
    // Adding again after the first row was saved puts the next one at 4, while Z keeps row 3. A
    // reload that lost or reordered added rows would show up here.
    click(form.get(), "cmdAddRow");
    typeInto(form.get(), 4, "Class", QStringLiteral("Y"));
    typeInto(form.get(), 4, "Description", QStringLiteral("no factor yet"));
    click(form.get(), "cmdFirst");
    EXPECT_EQ(grid(form.get())->currentIndex().row(), 0);
    EXPECT_TRUE(testkit::noMessageShown(dialogs));
    EXPECT_EQ(stored().value("Z"), (QStringList{"1", "P", "0", "PAX Z"}));
    // Factor and group were left out and read as empty, while the car count took its default "0".
    // The grid must show the same difference.
    EXPECT_EQ(stored().value("Y"), (QStringList{"", "", "0", "no factor yet"}));
    ASSERT_EQ(m->rowCount(), 5);
    EXPECT_EQ(shown(3), (QStringList{"Z", "1", "P", "0", "PAX Z"}));
    EXPECT_EQ(shown(4), (QStringList{"Y", "", "", "0", "no factor yet"}));
    EXPECT_EQ(shown(0), (QStringList{"ES", "0.795", "D", "3", "E Street"}));
    // Opened again, the stored NULL factor is still shown empty, not as 0.
    form->close();
    auto again = loadedForm();
    m = model(again.get());
    delegate = qobject_cast<QStyledItemDelegate*>(grid(again.get())->itemDelegate());
    // A NULL read as a number would give 0, which is a valid factor, so the operator could not
    // tell it from a missing one.
    EXPECT_EQ(shown(4), (QStringList{"Y", "", "", "0", "no factor yet"}));
}

TEST_F(UpdatePax, ARefusedAddedRowIsShownAndDropped)
{
    const auto before = stored();
    auto form = loadedForm();
    click(form.get(), "cmdAddRow");
    // Five characters are one too many for a class, so the row is refused although its factor,
    // 0.9, is in range.
    setCell(form.get(), 3, "Class", QStringLiteral("SUPER"));
    setCell(form.get(), 3, "pax", QStringLiteral("0.9"));
    click(form.get(), "cmdFirst");
    ASSERT_EQ(dialogs.messages().size(), 1);
    // Unlike a refused change to a stored row, there is no earlier state to go back to, so the row
    // disappears from the grid.
    EXPECT_EQ(model(form.get())->rowCount(), 3);
    EXPECT_EQ(stored(), before);
    // The screen goes on working.
    setCell(form.get(), 0, "Description", QStringLiteral("E STREET"));
    click(form.get(), "cmdLast");
    EXPECT_EQ(stored().value("ES").value(3), QStringLiteral("E STREET"));
    // The count stays at the one message from the refused row, so the later edit was written
    // without a complaint.
    EXPECT_EQ(dialogs.messages().size(), 1);
}

TEST_F(UpdatePax, ARowChangedMeanwhileByAnotherProgramIsNotLostSilently)
{
    auto form = loadedForm();
    {
        // The timing screen recounts the cars while the editor is open.
        auto db = store::EventDatabase::open(path);
        // This change comes through a connection of its own, so the open editor still holds the
        // car count of 3 when the file says 9.
        store::Recordset& rsPax = db->OpenRecordset(QStringLiteral("pax"));
        rsPax.Index(QStringLiteral("class"));
        rsPax.Seek(QStringLiteral("="), QStringLiteral("ES"));
        ASSERT_FALSE(rsPax.NoMatch());
        rsPax.Edit();
        rsPax.Fields(QStringLiteral("CarCount")) = 9;
        rsPax.Update();
    }
    setCell(form.get(), 0, "pax", QStringLiteral("0.9"));
    click(form.get(), "cmdNext");
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().front().text.contains(QStringLiteral("another program")));
    // Neither side is overwritten: the factor stays 0.795 because the edit was made on an outdated
    // row, and the count keeps the other program's 9.
    EXPECT_EQ(stored().value("ES"), (QStringList{"0.795", "D", "9", "E Street"}));
    QAbstractItemModel* m = model(form.get());
    // The refusal also reloads the row. Without the fresh 9 in the grid the second attempt would
    // fail for the same reason as the first.
    EXPECT_EQ(m->index(0, column(form.get(), "CarCount")).data().toInt(), 9);

    // Typed again on the fresh row, it is written.
    setCell(form.get(), 0, "pax", QStringLiteral("0.9"));
    click(form.get(), "cmdNext");
    EXPECT_EQ(stored().value("ES"), (QStringList{"0.9", "D", "9", "E Street"}));
    EXPECT_EQ(dialogs.messages().size(), 1);
}

TEST_F(UpdatePax, ClosingWithAnOpenEditorKeepsWhatWasTyped)
{
    auto form = loadedForm();
    QTableView* view = grid(form.get());
    const QModelIndex cell = model(form.get())->index(2, column(form.get(), "Description"));
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Enter is not pressed, so the text is in the editor alone. Closing has to commit the editor
    // first and write the row after that; the other way round would lose the typing.
    editor->setText(QStringLiteral("NOVICE DRIVERS"));
    form->close();
    EXPECT_EQ(stored().value("NOV").value(3), QStringLiteral("NOVICE DRIVERS"));
}

TEST_F(UpdatePax, AnUnusableFileGivesOneMessageAndMakesNoFile)
{
    const QString missing = h.folder() + QStringLiteral("/missing.db");
    const QString garbage = h.folder() + QStringLiteral("/notes.txt");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are not the tables you are looking for\n");
    }
    for (const QString& p : {missing, garbage}) {
        dialogs.clear();
        audit::frmUpdatePax form(p);
        // The form is built and loaded by hand, because here load() is expected to fail and
        // loadedForm() treats that as an error.
        EXPECT_FALSE(form.load());
        ASSERT_EQ(dialogs.messages().size(), 1) << p.toStdString();
        EXPECT_TRUE(dialogs.messages().front().text.contains(p))
            << dialogs.messages().front().text.toStdString();
    }
    // Opening a database can create a file that is not there, so a refused path must also be
    // checked for an empty file left behind.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(UpdatePax, TheSharedCursorSeesTheChange)
{
    // This cursor is opened before the editor and stays open throughout, as the timing screen's
    // does.
    auto db = store::EventDatabase::open(path);
    store::Recordset& rsPax = db->OpenRecordset(QStringLiteral("pax"));
    rsPax.Index(QStringLiteral("class"));
    // The key carries two trailing blanks and must still find "ES".
    rsPax.Seek(QStringLiteral("="), QStringLiteral("ES  "));
    ASSERT_FALSE(rsPax.NoMatch());
    EXPECT_EQ(rsPax.Fields(QStringLiteral("pax")).text(), QStringLiteral("0.795"));

    auto form = loadedForm();
    setCell(form.get(), 0, "pax", QStringLiteral("0.9"));
    click(form.get(), "cmdLast");
    click(form.get(), "cmdAddRow");
    setCell(form.get(), 3, "Class", QStringLiteral("SSR"));
    setCell(form.get(), 3, "pax", QStringLiteral("0.87"));
    setCell(form.get(), 3, "ClassGroup", QStringLiteral("E"));
    // Moving off the added row 3 stores it, just as a move forward does for the row above.
    click(form.get(), "cmdPrevious");

    // The cursor is placed again before reading, so the new factor has to come from the file and
    // not from the record it stood on earlier.
    rsPax.Seek(QStringLiteral("="), QStringLiteral("ES  "));
    ASSERT_FALSE(rsPax.NoMatch());
    EXPECT_EQ(rsPax.Fields(QStringLiteral("pax")).text(), QStringLiteral("0.9"));
    rsPax.Seek(QStringLiteral("="), QStringLiteral("SSR"));
    ASSERT_FALSE(rsPax.NoMatch());
    EXPECT_EQ(rsPax.Fields(QStringLiteral("pax")).time(), RunTime::fromText(u"0.87"));
    // Three rows from SetUp and the added SSR make four, counted by the cursor that was open
    // before the row existed.
    EXPECT_EQ(rsPax.RecordCount(), 4);
}

} // namespace
