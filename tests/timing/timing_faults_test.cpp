// Bad things on the day, each on the timing screen as the crew meets it: a result folder that
// is missing or read-only, a disk that fills during "Write to File", the log printer pulled
// out in the middle of a block, the timer's adapter pulled and plugged back in, and the event
// file locked by another program. Each is told clearly, loses nothing already stored, and
// leaves the operator able to carry on.
#include "results/result_files.h"
#include "serial/port_map.h"
#include "shell/clock.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "support/disk_faults.h"
#include "support/pty_pair.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

namespace {

using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;

const QStringList kResultFiles = {"byclass.txt", "allruns.txt", "pax.txt",
                                  "overall.txt", "points.csv",  "byclass.htm"};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What an earlier "Write to File" left in the folder.
QByteArray oldFile(const QString& name)
{
    return "results of the morning: " + name.toLatin1() + "\r\n";
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// SQLite's own check of the whole file, through a connection of its own.
QString integrityCheck(const QString& path)
{
    sqlite3* db = nullptr;
    QString answer = QStringLiteral("(cannot open)");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return answer;
}

class DayFaults : public ::testing::Test
{
protected:
    // Three cars to run, then 36 that ran three times each in two classes: enough that the
    // run list takes more room on a disk than the class list.
    void makeEvent()
    {
        h.event().pax(
            {PaxRow("ES", "0.8", "D", "E Street"), PaxRow("STS", "0.9", "E", "Street Touring")});
        h.event().entries({EntryRow("12", "ES", "SMITH", "MIATA").inGroup("D"),
                           EntryRow("7", "ES", "JONES", "CRX").inGroup("D"),
                           EntryRow("33", "STS", "BROWN", "CIVIC").inGroup("E")});
        for (int i = 0; i < 36; ++i) {
            const bool es = i % 2 == 0;
            const QString time = QStringLiteral("%1.%2").arg(50 + i).arg(100 + i);
            h.event().entry(EntryRow(QString::number(100 + i), es ? "ES" : "STS",
                                     QStringLiteral("DRIVER NUMBER %1").arg(i),
                                     QStringLiteral("A LONG CAR DESCRIPTION %1").arg(i))
                                .inGroup(es ? "D" : "E")
                                .best(time, time)
                                .run(time, 0)
                                .run(time, 1)
                                .run(time, 2));
        }
    }

    timing::frmTiming& openTiming()
    {
        makeEvent();
        auto& t = h.open<timing::frmTiming>();
        EXPECT_TRUE(h.loaded());
        return t;
    }

    static void stage(timing::frmTiming& t, const QString& number)
    {
        t.txtStagedCarnumb->setText(number);
        t.txtStagedCarnumb_Enter();
        t.cmdMoveStagedCarToList_Click();
    }

    // Stages the cars and makes the first one current.
    static void startRunning(timing::frmTiming& t, const QStringList& numbers)
    {
        for (const QString& n : numbers)
            stage(t, n);
        t.cmdNextCar_Click();
        ASSERT_TRUE(t.carIsCurrent());
    }

    // A finish time from the timer on the scripted port 1, then Accept.
    void accept(timing::frmTiming& t, const QByteArray& digits)
    {
        ASSERT_TRUE(h.port1()->feed(QByteArray("\x80") + digits + "\r\n"));
        t.cmdAcceptTime->click();
    }

    QStringList storedTimes(const QString& number, const QString& cls) const
    {
        const auto e = EventFixture::read(h.eventPath(), number, cls);
        return e ? e->times : QStringList{QStringLiteral("(missing)")};
    }

    // The six files as "Write to File" makes them now.
    static QList<results::ResultFile> expectedFiles()
    {
        return results::buildResultFiles(
            {shell::EventName, shell::EventLocation, shell::currentDateTime()});
    }

    // Every file of the folder holds what "Write to File" makes now.
    static void expectNewFiles(const QString& folder)
    {
        for (const results::ResultFile& f : expectedFiles())
            EXPECT_EQ(readAll(folder + f.name), f.bytes) << f.name.toStdString();
    }

    void refusedWriteKeepsTheRun(const std::function<QString()>& refuse,
                                 const std::function<bool()>& allow, const QString& reason);

    testkit::ScreenHarness h;
};

TEST_F(DayFaults, AMissingOrReadOnlyResultFolderIsToldAndTheNextWriteWorks)
{
    auto& t = openTiming();
    h.setNow(QDateTime(QDate(2026, 6, 14), QTime(15, 30)));
    const bool root = ::geteuid() == 0;
    struct Case
    {
        const char* what;
        std::function<QString(const QString&)> breakIt; // returns why it cannot, or empty
        std::function<bool(const QString&)> mendIt;
    };
    testkit::SmallDisk stick;
    const Case cases[] = {
        {"the stick is not plugged in", [](const QString&) { return QString(); },
         [](const QString& folder) { return QDir().mkpath(folder); }},
        {"the stick is write-protected",
         [&](const QString& folder) {
             // Root writes into any folder whatever its permissions: a read-only disk then.
             if (root) {
                 if (const QString why = stick.mount(folder, 1 << 20); !why.isEmpty())
                     return why;
             } else if (!QDir().mkpath(folder)) {
                 return QStringLiteral("cannot make the folder");
             }
             for (const QString& name : kResultFiles)
                 if (!writeFile(folder + name, oldFile(name)))
                     return QStringLiteral("cannot write the old files");
             const bool locked =
                 root ? stick.setReadOnly(true)
                      : QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
             return locked ? QString() : QStringLiteral("cannot make the folder read-only");
         },
         [&](const QString& folder) {
             return root ? stick.setReadOnly(false)
                         : QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner);
         }},
    };
    int car = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = h.folder() + QStringLiteral("/stick-%1/").arg(car);
        if (const QString why = c.breakIt(folder); !why.isEmpty()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": " << why.toStdString() << "\n";
            continue;
        }
        const QStringList before = filesIn(folder);
        shell::ExtDrive = folder;
        h.dialogs().clear();
        t.cmdWriteToFile->click();

        ASSERT_EQ(h.dialogs().messages().size(), 1)
            << h.dialogs().texts().join(" | ").toStdString();
        const testkit::RecordedMessage& m = h.dialogs().messages().front();
        EXPECT_EQ(m.title, QStringLiteral("Write to File"));
        const QString start = QStringLiteral("Cannot write \"%1byclass.txt\": ").arg(folder);
        EXPECT_TRUE(m.text.startsWith(start)) << m.text.toStdString();
        EXPECT_GT(m.text.size(), start.size()) << "the reason is missing";
        // Nothing was made or changed: no folder named by the operator, no half files.
        EXPECT_EQ(filesIn(folder), before);
        for (const QString& name : before)
            EXPECT_EQ(readAll(folder + name), oldFile(name)) << name.toStdString();
        EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);

        // The operator carries on with the runs, then mends the stick and writes again.
        h.dialogs().clear();
        startRunning(t, {car == 0 ? QStringLiteral("12") : QStringLiteral("7")});
        accept(t, "321440");
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
        EXPECT_EQ(storedTimes(car == 0 ? "12" : "7", "ES").first(), QStringLiteral("44.123"));
        ASSERT_TRUE(c.mendIt(folder));
        t.cmdWriteToFile->click();
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
        EXPECT_EQ(filesIn(folder), sorted(kResultFiles));
        expectNewFiles(folder);
        ++car;
    }
}

TEST_F(DayFaults, ADiskThatFillsDuringWriteToFileKeepsEveryFileWhole)
{
    auto& t = openTiming();
    h.setNow(QDateTime(QDate(2026, 6, 14), QTime(15, 30)));
    const QString folder = h.folder() + QStringLiteral("/stick/");
    testkit::SmallDisk stick;
    if (const QString why = stick.mount(folder, 1 << 20); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    for (const QString& name : kResultFiles)
        ASSERT_TRUE(writeFile(folder + name, oldFile(name)));
    shell::ExtDrive = folder;

    // Room for the new class list but not for the run list after it.
    const QList<results::ResultFile> files = expectedFiles();
    ASSERT_EQ(files.size(), kResultFiles.size());
    const qsizetype block = stick.blockSize();
    const auto blocks = [&](qsizetype bytes) { return (bytes + block - 1) / block; };
    ASSERT_EQ(files[0].name, QStringLiteral("byclass.txt"));
    ASSERT_EQ(files[1].name, QStringLiteral("allruns.txt"));
    ASSERT_GT(blocks(files[1].bytes.size()), blocks(files[0].bytes.size()))
        << "the event is too small to show a disk filling up";
    ASSERT_TRUE(stick.fillLeaving(blocks(files[0].bytes.size()) * block));

    t.cmdWriteToFile->click();
    ASSERT_EQ(h.dialogs().messages().size(), 1) << h.dialogs().texts().join(" | ").toStdString();
    const testkit::RecordedMessage& m = h.dialogs().messages().front();
    EXPECT_EQ(m.title, QStringLiteral("Write to File"));
    EXPECT_EQ(
        m.text,
        QStringLiteral("Cannot write \"%1allruns.txt\": No space left on device").arg(folder));
    // The class list is the new one; the file that failed and those after it are the old ones,
    // whole; nothing half-written is left beside them.
    EXPECT_EQ(readAll(folder + files[0].name), files[0].bytes);
    for (qsizetype i = 1; i < files.size(); ++i)
        EXPECT_EQ(readAll(folder + files[i].name), oldFile(files[i].name))
            << files[i].name.toStdString();
    EXPECT_EQ(filesIn(folder), sorted(kResultFiles + QStringList{"filler"}));

    // The event goes on; with room made on the stick, the next write is whole.
    h.dialogs().clear();
    startRunning(t, {QStringLiteral("12")});
    accept(t, "321440");
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(storedTimes("12", "ES").first(), QStringLiteral("44.123"));
    ASSERT_TRUE(stick.removeFiller());
    t.cmdWriteToFile->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(filesIn(folder), sorted(kResultFiles));
    expectNewFiles(folder);
}

TEST_F(DayFaults, TheLogPrinterPulledOutInTheMiddleOfABlockLosesNoRun)
{
    auto& t = openTiming();
    startRunning(t, {QStringLiteral("12"), QStringLiteral("7"), QStringLiteral("33")});
    serial::ScriptedLink& printer = *h.port2();
    serial::ScriptedLink& display = *h.port1();
    ASSERT_TRUE(printer.portOpen());
    // The cable comes out after the fifth line of car 12's block.
    printer.unplugAfter(5);
    accept(t, "321440");

    // The block is told once, naming the printer's line; its lines after the cut are not sent.
    EXPECT_EQ(printer.writes().size(), 5);
    EXPECT_TRUE(printer.writtenText().startsWith(QStringLiteral("12 ES     SMITH\n")));
    ASSERT_EQ(h.dialogs().messages().size(), 1) << h.dialogs().texts().join(" | ").toStdString();
    EXPECT_EQ(h.dialogs().messages().front().title, QStringLiteral("Log printer"));
    EXPECT_TRUE(h.dialogs().messages().front().text.startsWith(
        QStringLiteral("Log printer on scripted2 is not answering; the run is saved.")))
        << h.dialogs().messages().front().text.toStdString();
    EXPECT_FALSE(printer.portOpen());
    EXPECT_EQ(t.lblLogPrinterLine->text(), QStringLiteral("Log printer: scripted2 gone, retrying"));
    // The run was stored before its block was printed, and the day goes on: the display got
    // its frame and the next car is up.
    EXPECT_EQ(storedTimes("12", "ES").first(), QStringLiteral("44.123"));
    EXPECT_TRUE(display.writtenText().endsWith(QStringLiteral("\x88"
                                                              "321440  1321440\r\n")));
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));

    // Still unplugged: the next run is stored, and its block is told once again.
    h.dialogs().clear();
    accept(t, "103250");
    EXPECT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_EQ(storedTimes("7", "ES").first(), QStringLiteral("52.301"));

    // Plugged back in, "Reset Timer" opens the line again without a restart.
    printer.setPortMissing(false);
    h.dialogs().clear();
    printer.clearWritten();
    t.cmdResetTimer->click();
    EXPECT_TRUE(printer.portOpen());
    accept(t, "012340");
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(printer.writes().size(), 15);
    EXPECT_TRUE(printer.writtenText().startsWith(QStringLiteral("33 STS    BROWN\n")));
    EXPECT_EQ(storedTimes("33", "STS").first(), QStringLiteral("43.21"));
}

TEST_F(DayFaults, TheTimerPulledOutAndPluggedBackInIsBackAfterResetTimer)
{
    if (testkit::PtyPair::socat().isEmpty())
        GTEST_SKIP() << "socat is not installed";
    // The adapter is one end of a pseudo-terminal pair; pulled, the pair goes; plugged back, a
    // new pair takes the same name.
    auto timer = std::make_unique<testkit::PtyPair>();
    QString failed = timer->start(h.folder(), QStringLiteral("usb"));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    const QString device = timer->programEnd();
    serial::setPortDevice(1, device);
    serial::setPortDevice(2, h.folder() + QStringLiteral("/no-printer"));
    const auto restorePorts = qScopeGuard([] {
        serial::setPortDevice(1, {});
        serial::setPortDevice(2, {});
    });
    h.useRealLinks();
    auto& t = openTiming();
    ASSERT_TRUE(t.comTimer->portOpen());
    t.chkPrinterLogging->setChecked(false);
    startRunning(t, {QStringLiteral("12"), QStringLiteral("7"), QStringLiteral("33")});

    // Pulled out while a message was on its way.
    ASSERT_TRUE(timer->far().write(QByteArray("\x80"
                                              "32")));
    ASSERT_TRUE(testkit::waitUntil([&] { return !t.timerReceiver().pending().isEmpty(); }));
    timer->stop();
    timer.reset();
    ASSERT_TRUE(testkit::waitUntil([&] { return !t.comTimer->portOpen(); }))
        << "the program did not notice the line go";

    // The operator types the time from the timer's own display: it is stored; the big display
    // cannot get it, and says so.
    t.txtInputTime->setText(QStringLiteral("44.123"));
    t.cmdAcceptTime->click();
    EXPECT_EQ(storedTimes("12", "ES").first(), QStringLiteral("44.123"));
    ASSERT_EQ(h.dialogs().messages().size(), 1) << h.dialogs().texts().join(" | ").toStdString();
    EXPECT_EQ(h.dialogs().messages().front().title, QStringLiteral("System Error Trap !"));
    EXPECT_TRUE(h.dialogs().messages().front().text.contains(QStringLiteral("port 1")));
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));

    // Plugged back in: the same device name, a new line behind it.
    timer = std::make_unique<testkit::PtyPair>();
    failed = timer->start(h.folder(), QStringLiteral("usb"));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    ASSERT_EQ(timer->programEnd(), device);
    h.dialogs().clear();
    t.cmdResetTimer->click();
    EXPECT_TRUE(t.comTimer->portOpen());

    const QByteArray message("\x80"
                             "103250\r\n");
    ASSERT_TRUE(timer->far().write(message));
    ASSERT_TRUE(testkit::waitUntil([&] { return t.txtInputTime->text() == "52.301"; }))
        << "the time box shows \"" << t.txtInputTime->text().toStdString() << "\"";
    t.cmdAcceptTime->click();
    // The cut message was dropped when the next marker came: the echo is the new message's.
    const QByteArray frames = message + "\x88"
                                        "103250  2103250\r\n";
    ASSERT_TRUE(testkit::waitUntil([&] { return timer->far().pump().size() >= frames.size(); }));
    EXPECT_EQ(timer->far().received().toHex(' ').toStdString(), frames.toHex(' ').toStdString());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(storedTimes("7", "ES").first(), QStringLiteral("52.301"));
}

// While another program keeps the event file from taking a write, Accept says so and keeps
// the run in the current car's boxes: nothing shows as stored, nothing is lost, and once the
// file takes writes again "Next" stores the car with its run.
void DayFaults::refusedWriteKeepsTheRun(const std::function<QString()>& refuse,
                                        const std::function<bool()>& allow, const QString& reason)
{
    auto& t = openTiming();
    startRunning(t, {QStringLiteral("12"), QStringLiteral("7")});
    serial::ScriptedLink& display = *h.port1();
    serial::ScriptedLink& printer = *h.port2();
    if (const QString why = refuse(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();

    display.clearWritten();
    accept(t, "321440");
    ASSERT_EQ(h.dialogs().messages().size(), 1) << h.dialogs().texts().join(" | ").toStdString();
    const testkit::RecordedMessage& m = h.dialogs().messages().front();
    EXPECT_EQ(m.title, QStringLiteral("Error"));
    EXPECT_EQ(m.text, QStringLiteral("The entry was not saved: The event file \"%1\" did not "
                                     "take the change to Entries: %2.")
                          .arg(h.eventPath(), reason));

    // Nothing shows as stored: the car is still current with its run in its boxes; no block
    // was printed and the display got only the echo of the time.
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_EQ(t.txtCurrentTime[0]->text(), QStringLiteral("44.123"));
    EXPECT_EQ(t.txtLastCarnumb->text(), QString());
    EXPECT_TRUE(printer.written().isEmpty());
    EXPECT_EQ(display.written(), QByteArray("\x80"
                                            "321440\r\n"));
    // The time left the input box, so a second Accept cannot file it twice.
    EXPECT_EQ(t.txtInputTime->text(), QString());

    ASSERT_TRUE(allow());
    EXPECT_EQ(storedTimes("12", "ES").first(), QStringLiteral("0"));
    h.dialogs().clear();
    t.cmdNextCar->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(storedTimes("12", "ES"), QStringList({"44.123", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));
    EXPECT_EQ(t.txtLastCarnumb->text(), QStringLiteral("  12"));
    accept(t, "103250");
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(storedTimes("7", "ES").first(), QStringLiteral("52.301"));

    // Every earlier row is still there, and the file is whole.
    EXPECT_EQ(EventFixture::entryCount(h.eventPath()), 39);
    EXPECT_EQ(storedTimes("135", "STS"),
              QStringList({"85.135", "85.135", "85.135", "0", "0", "0"}));
    EXPECT_EQ(integrityCheck(h.eventPath()), QStringLiteral("ok"));
}

TEST_F(DayFaults, AnEventFileLockedByAnotherProgramKeepsTheRunInTheCarsBoxes)
{
    // Another program opens the event file and holds its write lock.
    sqlite3* other = nullptr;
    const auto closeOther = qScopeGuard([&] { sqlite3_close_v2(other); });
    refusedWriteKeepsTheRun(
        [&] {
            if (sqlite3_open_v2(QFile::encodeName(h.eventPath()).constData(), &other,
                                SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
                sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                return QStringLiteral("the other program cannot lock the file");
            return QString();
        },
        [&] { return sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK; },
        QStringLiteral("the file is locked by another program"));
}

TEST_F(DayFaults, AnEventFileMadeReadOnlyByAnotherProgramKeepsTheRunInTheCarsBoxes)
{
    // The file and its write-ahead log beside it, which takes the writes first.
    const QStringList files = {h.eventPath(), h.eventPath() + QStringLiteral("-wal")};
    const auto writable = [&] {
        bool ok = true;
        for (const QString& f : files)
            ok = testkit::setImmutable(f, false) && ok;
        return ok;
    };
    const auto restore = qScopeGuard(writable);
    refusedWriteKeepsTheRun(
        [&] {
            for (const QString& f : files)
                if (!testkit::setImmutable(f, true))
                    return QStringLiteral("this disk or user cannot make %1 read-only").arg(f);
            return QString();
        },
        writable, QStringLiteral("the file is read-only"));
}

} // namespace
