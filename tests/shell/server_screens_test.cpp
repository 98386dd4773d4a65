// The screens on an event held by a PostgreSQL server: each does there what it does on an event
// file with the same rows, and the configuration screen takes a server address.
#include "audit/frmAudit.h"
#include "registration/frmEntry.h"
#include "results/recording_printer.h"
#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "shell/frmConfig.h"
#include "shell/settings.h"
#include "store/event_handles.h"
#include "support/audit_event.h"
#include "support/screen_harness.h"
#include "support/test_server.h"
#include "timing/frmAnn.h"
#include "timing/frmTiming.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives the rows in list order, so two lists compare equal only if their sorting agrees too.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Reads the grid row by row. A cell without an item gives an empty string, so positions stay
// fixed: in a grid of three columns, the first cell of the second row is always at index 3.
QStringList cells(const QTableWidget* g)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        for (int c = 0; c < g->columnCount(); ++c)
            out << (g->item(r, c) ? g->item(r, c)->text() : QString());
    return out;
}

// Puts the five fixed boxes first and the runs after them, so a difference in the compared lists
// can be traced to its box.
QStringList panel(const timing::frmAnn::Panel& p)
{
    QStringList out = {p.carNumb->text(), p.carClass->text(), p.driver->text(), p.best->text(),
                       p.classPos->text()};
    for (const timing::ShownBox* run : p.runs)
        out << run->text();
    return out;
}

// Joins the lines of all printed documents in printing order; the borders between documents are
// not kept.
QStringList printed(const results::RecordingPrinter& printer)
{
    QStringList out;
    for (const results::RecordedDocument& d : printer.documents())
        for (const results::RecordedLine& line : d.lines)
            out << line.text;
    return out;
}

// A screen's work, with what it shows and stores afterwards as lines of text.
using Work = std::function<QStringList(testkit::ScreenHarness&)>;

timing::frmTiming& openTiming(testkit::ScreenHarness& h)
{
    auto& t = h.open<timing::frmTiming>();
    // A failed load is reported here, but the work goes on with the screen it got.
    EXPECT_TRUE(h.loaded());
    return t;
}

// The audit event, then the work, on an event file or on a new event on the server.
QStringList run(const Work& work, const QString& server)
{
    // Each call has its own harness, so what one piece of work adds or deletes cannot reach the
    // next run.
    testkit::ScreenHarness h;
    // The harness has to be pointed at the server before the audit event is written, or the rows
    // would go to the event file instead. An empty address keeps the file.
    if (!server.isEmpty())
        h.useEventFile(testkit::newServerEvent(server));
    testkit::writeAuditEvent(h.event());
    h.event().close();
    // The work hands back plain text, so the result stays valid after the harness and its screens
    // are destroyed on return.
    QStringList seen = work(h);
    // No message at all but those the work itself shows.
    seen << h.dialogs().texts();
    return seen;
}

// Runs the same work twice from the same starting rows, once on a file and once on the server, and
// compares the lines. No expected texts are written down: the run on the file sets the standard.
TEST(ScreensOnServer, EachScreenDoesWhatItDoesOnAnEventFile)
{
    QString why;
    const QString server = testkit::testServerUrl(&why);
    // Without a server there is nothing to compare with, so the test is skipped with the reason
    // given and does not fail.
    if (server.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const struct
    {
        const char* screen;
        Work work;
    } cases[] = {
        {"registration: the lists, then an entry added",
         [](testkit::ScreenHarness& h) {
             auto& s = h.open<registration::frmEntry>();
             EXPECT_TRUE(h.loaded());
             QStringList seen = items(s.lstCurrentEntries);
             for (auto [box, text] : {std::pair{s.txtInpCar, "21"},
                                      {s.txtInpClass, "ES"},
                                      {s.txtInpDriver, "gate"},
                                      {s.txtInpCarDesc, "golf"}}) {
                 box->setFocus();
                 // Keys are sent one by one and the box is left with Tab, so the handlers for
                 // typing and for leaving a field run as they would for an operator. Setting the
                 // text directly would pass over them.
                 QTest::keyClicks(box, QString::fromLatin1(text));
                 QTest::keyClick(box, Qt::Key_Tab);
             }
             s.cmdAddEntry->click();
             seen << items(s.lstCurrentEntries) << s.txtEntryCount->text();
             // The entry is read back from the event itself, because the list on the screen alone
             // would not prove that it was stored.
             const auto stored = testkit::EventFixture::read(h.eventPath(), "21", "ES");
             seen << (stored ? stored->driver : QStringLiteral("(not stored)"));
             return seen;
         }},
        {"audit beside the timing screen: listings, then Delete No Shows",
         [](testkit::ScreenHarness& h) {
             // Only the open timing screen matters here, so the returned reference is dropped.
             openTiming(h);
             auto& a = h.open<audit::frmAudit>();
             a.cmdShowModified->click();
             QStringList seen = cells(a.gridSelectedCars);
             a.cmdShowRunsDiffs->click();
             seen << cells(a.gridSelectedCars);
             // The answer must be waiting before the click, since the question comes up while the
             // click is handled.
             h.dialogs().queueAnswer(shell::Dialogs::Answer::Yes);
             a.cmdDeleteNoShows->click();
             seen << QString::number(testkit::EventFixture::entryCount(h.eventPath()));
             return seen;
         }},
        {"the announcer through the timing screen: two accepted runs",
         [](testkit::ScreenHarness& h) {
             auto& t = openTiming(h);
             for (const char* number : {"7", "30"}) {
                 // Each car is typed as staged and then moved to the list, so both are queued
                 // before the first is called up.
                 t.txtStagedCarnumb->setText(QString::fromLatin1(number));
                 t.txtStagedCarnumb_Enter();
                 t.cmdMoveStagedCarToList_Click();
             }
             t.cmdNextCar->click();
             for (const QByteArray& digits : {QByteArray("321440"), QByteArray("103250")}) {
                 // The digits are joined on as a separate byte array. Written straight after \x80
                 // in the same literal, they would be read as part of the hex escape.
                 EXPECT_TRUE(h.port1()->feed("\x80" + digits + "\r\n"));
                 // Each time is accepted before the next one is fed, so the two readings become
                 // two separate runs.
                 t.cmdAcceptTime->click();
             }
             return panel(t.announcer->previous) + panel(t.announcer->current) +
                    testkit::EventFixture::read(h.eventPath(), "30", "SS")->times;
         }},
        {"the timing screen's reports and result files",
         [](testkit::ScreenHarness& h) {
             auto& t = openTiming(h);
             for (QPushButton* b : {t.cmdPrintByClass, t.cmdPrintOverall, t.cmdPrintPaxOverall,
                                    t.cmdPrintRawTimes, t.cmdQuickResults})
                 b->click();
             // The printed lines are taken before the result files are written, so they hold the
             // output of the five buttons above and nothing later.
             QStringList seen = printed(h.printer());
             t.cmdWriteToFile->click();
             for (const char* name : {"byclass.txt", "allruns.txt", "pax.txt", "overall.txt",
                                      "points.csv", "byclass.htm"}) {
                 // A file that cannot be opened still adds one line, so the contents of the files
                 // after it keep their places in the list.
                 QFile f(h.folder() + QLatin1Char('/') + QLatin1String(name));
                 seen << (f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll())
                                                      : QStringLiteral("(missing)"));
             }
             return seen;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const QStringList onFile = run(c.work, QString());
        const QStringList onServer = run(c.work, server);
        // Two empty lists would be equal and prove nothing, so the work must have produced at
        // least four lines.
        EXPECT_GT(onFile.size(), 3);
        EXPECT_EQ(onServer, onFile);
    }
}

// The configuration screen takes a server address as the database name when the event opens
// there; one the server does not hold is refused, saying how an event is made on a server.
TEST(ScreensOnServer, TheConfigurationTakesAServerEventThatOpens)
{
    QString why;
    const QString server = testkit::testServerUrl(&why);
    if (server.isEmpty())
        GTEST_SKIP() << why.toStdString();
    testkit::ScreenHarness h;
    // Both addresses come from the same helper, but only this one is handed to the harness as its
    // event. The other stays an address under which the server holds nothing.
    const QString held = testkit::newServerEvent(server);
    h.useEventFile(held);
    h.event().close();
    const QString missing = testkit::newServerEvent(server);

    for (const QString& address : {missing, held}) {
        SCOPED_TRACE(address.toStdString());
        // Messages left from the previous address would spoil the count below, which expects
        // exactly one for the refused address and none for the accepted one.
        h.dialogs().clear();
        shell::frmConfig config;
        auto* box = config.findChild<QLineEdit*>(QStringLiteral("txtDbName"));
        ASSERT_NE(box, nullptr);
        box->setText(address);
        config.findChild<QPushButton*>(QStringLiteral("cmdSaveConfig"))->click();
        if (address == missing) {
            ASSERT_EQ(h.dialogs().messages().size(), 1);
            const QString text = h.dialogs().messages().front().text;
            EXPECT_TRUE(text.contains(QStringLiteral("holds no event of that name")) &&
                        text.contains(QStringLiteral("vantor new-event")))
                << text.toStdString();
            // A refused address must not reach the settings, or the next start would try to use
            // it.
            EXPECT_NE(shell::Settings().dbName(), address);
        } else {
            EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
            EXPECT_EQ(shell::Settings().dbName(), address);
            EXPECT_EQ(shell::DbName, address);
        }
    }
    // An address mistaken for a file path would leave an entry beginning with "postgresql" in the
    // harness folder.
    EXPECT_EQ(QDir(h.folder()).entryList({QStringLiteral("postgresql*")}), QStringList())
        << "no folder is made for a server address";
}

} // namespace
