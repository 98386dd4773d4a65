// The rehearsal tools against the program: the timing screen holds port 1 and port 2 on one end
// of two pseudo-terminal pairs (socat), `vantor timer-sim` and `vantor log-printer` run as
// their own processes on the other ends, and what they print is checked.
#include "serial/port_map.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "support/pty_pair.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"
#include "vantor_tools/line_tools.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testkit::EntryRow;
using testkit::PaxRow;
using testkit::PtyPair;
using testkit::waitUntil;

// One of the tools as its own process; its output without the time stamps, line by line.
class Tool
{
public:
    // A constructor cannot use ASSERT, so a failed start is only remembered; the test has to check
    // started() before it relies on the tool.
    explicit Tool(const QStringList& args)
    {
        process_.start(QStringLiteral(VANTOR_TOOL), args);
        started_ = process_.waitForStarted(testkit::kPtyWaitMs);
    }
    // A failed ASSERT leaves the test without stop(), so a tool still running is killed here and
    // waited for, which also frees its end of the line.
    ~Tool()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(testkit::kPtyWaitMs);
        }
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    bool started() const { return started_; }
    // The tool reads whole lines, so the text needs its own line end.
    void type(const QByteArray& text) { process_.write(text); }

    // Every line printed so far; each stamped line loses its stamp.
    QStringList lines()
    {
        // Output is collected over all calls and split anew each time, so a line that had arrived
        // only in part is whole at a later call.
        output_ += process_.readAllStandardOutput();
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));
        QStringList lines;
        for (const QString& line : QString::fromUtf8(output_).split(u'\n', Qt::SkipEmptyParts)) {
            QString text = line;
            // Lines of a printed block start with "    |" and carry no stamp. Any other line
            // without one gets a prefix that makes the exact comparisons in the tests fail, so a
            // lost stamp cannot go unnoticed.
            if (!text.startsWith(QStringLiteral("    |")) && !text.contains(stamp))
                text.prepend(QStringLiteral("NOT STAMPED: "));
            // The pattern is tied to the start of the line, so a time further on stays:
            // "09:07:30.000  clock 09:07" becomes "clock 09:07".
            lines << text.remove(stamp);
        }
        return lines;
    }
    bool printed(const QString& line)
    {
        // Whole lines are compared, and new output is read each time the condition is tried.
        // "clock 09:07 (reversed)" therefore does not count as "clock 09:07".
        return waitUntil([&] { return lines().contains(line); });
    }
    // Stops it as Ctrl-C would; its exit status.
    int stop()
    {
        // A tool that does not end in time and one that crashes both give -1, which no test takes
        // for a normal end.
        process_.terminate();
        if (!process_.waitForFinished(testkit::kPtyWaitMs))
            return -1;
        // Called only to collect what the tool wrote while ending, such as "stopped".
        lines();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    // Reading empties the channel, so a second call gives only what has come since.
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
    // Kept as bytes and decoded as a whole, so that a character split between two reads is not
    // spoiled.
    QByteArray output_;
    bool started_ = false;
};

std::string joined(const QStringList& lines)
{
    return lines.join(u'\n').toStdString();
}

TEST(LineTools, TheSimulatorAndThePrinterShowWhatTheProgramSends)
{
    if (PtyPair::socat().isEmpty())
        GTEST_SKIP() << "socat is not installed";
    // Declared before the pairs and so removed after them, as the ends of the lines are paths in
    // this folder.
    QTemporaryDir dir;
    PtyPair timerLine;
    PtyPair printerLine;
    for (auto [pair, name] : {std::pair{&timerLine, "timer"}, std::pair{&printerLine, "printer"}}) {
        const QString failed = pair->start(dir.path(), QLatin1String(name));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
    // The name given to start() with "-B" is the end for the tool; programEnd() is the one for the
    // screen.
    const QString timerEnd = dir.filePath(QStringLiteral("timer-B"));
    const QString printerEnd = dir.filePath(QStringLiteral("printer-B"));
    // The ports have to be mapped before the screen is opened, because it opens them by number
    // while loading.
    serial::setPortDevice(1, timerLine.programEnd());
    serial::setPortDevice(2, printerLine.programEnd());
    // The harness is declared later and so destroyed earlier: the mapping is dropped only once the
    // screen is gone, and on a failed ASSERT too.
    const auto restorePorts = qScopeGuard([] {
        serial::setPortDevice(1, {});
        serial::setPortDevice(2, {});
    });

    testkit::ScreenHarness h;
    // Car 12 has no run yet. Car 7 has one of 47.000 without pylons, and 47.000 x 0.8 gives its
    // 37.600, so its next run is Run 2 and 47.000 is the time to beat in the class.
    h.event()
        .pax({PaxRow("ES", "0.8", "D", "E Street")})
        .entries({EntryRow("12", "ES", "SMITH", "MIATA").inGroup("D"),
                  EntryRow("7", "ES", "JONES", "CRX")
                      .inGroup("D")
                      .best("47.000", "37.600")
                      .run("47.000", 0)});
    h.useRealLinks();
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    ASSERT_TRUE(t.comTimer->portOpen() && t.comLogging->portOpen());
    // The order of staging is the order of running: the first time goes to car 12, the second to
    // car 7.
    for (const char* car : {"12", "7"}) {
        t.txtStagedCarnumb->setText(QLatin1String(car));
        t.txtStagedCarnumb_Enter();
        t.cmdMoveStagedCarToList_Click();
    }
    t.cmdNextCar_Click();

    // Times typed into the simulator go out at once.
    Tool sim({QStringLiteral("timer-sim"), QStringLiteral("--port"), timerEnd});
    Tool printer({QStringLiteral("log-printer"), QStringLiteral("--port"), printerEnd});
    ASSERT_TRUE(sim.started() && printer.started());
    // Nothing is typed until both tools have reported that they are on their lines; otherwise the
    // first bytes could be lost.
    ASSERT_TRUE(sim.printed(QStringLiteral("on %1: type a time in seconds and Enter to send it "
                                           "(Ctrl-C to stop)")
                                .arg(timerEnd)));
    ASSERT_TRUE(
        printer.printed(QStringLiteral("listening on %1 (Ctrl-C to stop)").arg(printerEnd)));

    // The time passes through the simulator and the pair into the input box of the screen, so the
    // box is what has to be waited for.
    sim.type("44.123\n");
    ASSERT_TRUE(waitUntil([&] { return t.txtInputTime->text() == QLatin1String("44.123"); }))
        << joined(sim.lines());
    // One pylon adds two seconds: 44.123 becomes a best of 46.123, which is ahead of the 47.000 of
    // car 7 and so takes place 1.
    t.txtInputPylons->setText(QStringLiteral("1"));
    t.cmdAcceptTime->click();
    ASSERT_TRUE(sim.printed(QStringLiteral("run 44.123  class place 1  best 46.123")))
        << joined(sim.lines());
    // The first line is refused by the simulator and must not hold up the second.
    sim.type("fast\n52.301\n");
    ASSERT_TRUE(waitUntil([&] { return t.txtInputTime->text() == QLatin1String("52.301"); }))
        << joined(sim.lines());
    // The run does not count, so car 7 keeps its best of 47.000 and falls to place 2; the printed
    // block marks the run with +99.
    t.cmdDNF->click();
    // The seconds are there to be dropped: 9:07:30 has to arrive as 09:07.
    h.setNow(QDateTime(QDate(2026, 6, 14), QTime(9, 7, 30)));
    t.cmdTimeOfDay->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()))
        << h.dialogs().texts().join(" | ").toStdString();

    // The tools work on their own time, so their last lines are waited for before they are
    // stopped.
    ASSERT_TRUE(sim.printed(QStringLiteral("clock 09:07"))) << joined(sim.lines());
    ASSERT_TRUE(printer.printed(QStringLiteral("run block: 7 ES JONES, Run 2= 52.301  +99")))
        << joined(printer.lines());
    EXPECT_EQ(sim.stop(), 0) << sim.errors().toStdString();
    EXPECT_EQ(printer.stop(), 0) << printer.errors().toStdString();

    // The opening line holds the path of the device and was checked above, so the comparison
    // starts after it. The refused text has neither a "sent" nor an "echo" line.
    EXPECT_EQ(sim.lines().mid(1),
              QStringList({"sent 44.123", "echo 44.123", "run 44.123  class place 1  best 46.123",
                           "not sent: \"fast\" is no time in seconds above 0 and below 1000",
                           "sent 52.301", "echo 52.301", "run 52.301  class place 2  best 47.000",
                           "clock 09:07 (reversed)", "clock 09:07", "stopped"}))
        << joined(sim.lines());
    // BestPax is 46.123 x 0.8 = 36.8984, printed as 36.898.
    const QStringList blockHead = {"12 ES     SMITH", "          MIATA", "Run 1= 44.123  +1",
                                   "Best: 46.123   BestPax: 36.898", "Position in class:  1 of  2"};
    QStringList expected = {"run block: 12 ES SMITH, Run 1= 44.123  +1"};
    for (const QString& line : blockHead)
        expected << QStringLiteral("    |") + line;
    const QStringList printed = printer.lines();
    // The opening line, two blocks of 16 lines with their headings, and "stopped" make 34. The
    // second heading is thus at index 1 + 16 = 17, and this ASSERT keeps that index within the
    // list.
    ASSERT_GE(printed.size(), 1 + 16 + 16 + 1) << joined(printed);
    EXPECT_EQ(printed.mid(1, 6), expected) << joined(printed);
    EXPECT_EQ(printed[17], QStringLiteral("run block: 7 ES JONES, Run 2= 52.301  +99"));
    EXPECT_EQ(printed.last(), QStringLiteral("stopped"));
    EXPECT_EQ(printed.size(), 1 + 16 + 16 + 1) << joined(printed);

    // Random times from a seed, one after the other: each is echoed, the last one waits.
    const QStringList times = tools::randomTimes(3, 9);
    // The same count and seed as in the call of randomTimes above give the same times, so the test
    // knows what the separate process will send. The line is free again because the first
    // simulator was stopped.
    Tool random({QStringLiteral("timer-sim"), QStringLiteral("--port"), timerEnd,
                 QStringLiteral("--random"), QStringLiteral("3"), QStringLiteral("--seed"),
                 QStringLiteral("9"), QStringLiteral("--interval"), QStringLiteral("0.05")});
    ASSERT_TRUE(random.started());
    ASSERT_TRUE(random.printed(QStringLiteral("echo ") + times.last())) << joined(random.lines());
    // Nobody accepts or rejects a time here, so each new one takes the place of the one before in
    // the box.
    EXPECT_EQ(t.txtInputTime->text(), times.last());
    EXPECT_EQ(random.stop(), 0);
    const QStringList lines = random.lines();
    // Only presence is checked, since the echo of one time may come after the next has been sent.
    for (const QString& time : times) {
        EXPECT_TRUE(lines.contains(QStringLiteral("sent ") + time)) << joined(lines);
        EXPECT_TRUE(lines.contains(QStringLiteral("echo ") + time)) << joined(lines);
    }
}

// The simulator in a format with start and finish eyes: several cars on course, each finish
// paired with its start by the program, each time echoed as the marker timer's would be.
TEST(LineTools, TheSimulatorSpeaksAFormatWithStartAndFinishEyes)
{
    if (PtyPair::socat().isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QTemporaryDir dir;
    PtyPair timerLine;
    const QString failed = timerLine.start(dir.path(), QStringLiteral("timer"));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    serial::setPortDevice(1, timerLine.programEnd());
    const auto restorePort = qScopeGuard([] { serial::setPortDevice(1, {}); });

    testkit::ScreenHarness h;
    h.event().pax({PaxRow("ES", "0.8", "D", "E Street")});
    {
        // The settings have to be written before the screen is opened. The least run time is
        // lowered to 0.1 because the runs below last about a second and the shortest only 0.7.
        shell::Settings s;
        s.setTimerFormat(QStringLiteral("fixed-30"));
        s.setMinRunTime(QStringLiteral("0.1"));
        s.sync();
    }
    h.useRealLinks();
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    ASSERT_TRUE(t.comTimer->portOpen());

    const QString times = dir.filePath(QStringLiteral("times.txt"));
    {
        // The block closes the file, so its text is on disk before the simulator reads it.
        QFile f(times);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1.2 0.9 0.7\n");
    }
    // An interval of 0.2 is shorter than each of the three runs, which lets a car start while
    // another is still on course.
    Tool sim({QStringLiteral("timer-sim"), QStringLiteral("--port"),
              dir.filePath(QStringLiteral("timer-B")), QStringLiteral("--times"), times,
              QStringLiteral("--interval"), QStringLiteral("0.2"), QStringLiteral("--format"),
              QStringLiteral("fixed-30")});
    ASSERT_TRUE(sim.started());
    // The operator takes each time off the box as it comes (no car is staged: Reject); the
    // finishes that came meanwhile wait their turn.
    bool severalOnCourse = false;
    QStringList boxed;
    ASSERT_TRUE(waitUntil([&] {
        // Two cars are on course together only for a while, so this is looked at on every try and
        // kept once seen.
        severalOnCourse = severalOnCourse || t.pairing().onCourse().size() >= 2;
        if (!t.txtInputTime->text().isEmpty()) {
            // The time has to be noted before Reject, which empties the box for the next one.
            boxed << t.txtInputTime->text();
            t.cmdRejectTime->click();
        }
        return sim.lines().contains(QStringLiteral("echo 0.700"));
    })) << joined(sim.lines());
    EXPECT_TRUE(severalOnCourse);
    // No start may be left without its finish once the last time is through.
    EXPECT_TRUE(t.pairing().onCourse().empty());
    // The times come in the order of the file, so each finish was matched with its own start.
    EXPECT_EQ(boxed, QStringList({"1.200", "0.900", "0.700"}));
    EXPECT_EQ(sim.stop(), 0);
    const QStringList lines = sim.lines();
    for (const char* echo : {"echo 1.200", "echo 0.900", "echo 0.700"})
        EXPECT_TRUE(lines.contains(QLatin1String(echo))) << joined(lines);
    EXPECT_TRUE(lines.first().endsWith(QLatin1String("(fixed-30 format)"))) << joined(lines);
}

// These cases call the tool function directly, without a process or a line, so that status and
// messages can be read at once.
TEST(LineTools, WrongCommandLinesShowUsageAndAMissingDeviceIsTold)
{
    // Where a port is given it is /dev/null, so that the fault lies in the other option: two
    // sources of times, a count of 0, a negative interval, a seed that is no number, an unknown
    // format. The last case gives the printer an option of the simulator.
    const QList<QStringList> wrong = {
        {"timer-sim"},
        {"timer-sim", "--port"},
        {"timer-sim", "--port", "/dev/null", "--times", "a.txt", "--random", "3"},
        {"timer-sim", "--port", "/dev/null", "--random", "0"},
        {"timer-sim", "--port", "/dev/null", "--interval", "-1"},
        {"timer-sim", "--port", "/dev/null", "--seed", "x"},
        {"timer-sim", "--port", "/dev/null", "--format", "morse"},
        {"log-printer"},
        {"log-printer", "--port", "/dev/null", "--times", "a.txt"},
    };
    for (const QStringList& args : wrong) {
        QString out;
        QString err;
        QTextStream o(&out);
        QTextStream e(&err);
        // Status 2 stands for wrong usage and comes with the usage text; a device that cannot be
        // opened gives 1.
        EXPECT_EQ(tools::runLineTool(args, o, e, "Usage: vantor\n"), 2)
            << args.join(u' ').toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Usage: vantor"))) << err.toStdString();
    }
    QTemporaryDir dir;
    for (const char* command : {"timer-sim", "log-printer"}) {
        QString out;
        QString err;
        QTextStream o(&out);
        QTextStream e(&err);
        // A name in a new, empty folder is sure not to exist.
        const QString missing = dir.filePath(QStringLiteral("no-such-line"));
        EXPECT_EQ(tools::runLineTool({QLatin1String(command), "--port", missing}, o, e, ""), 1);
        EXPECT_TRUE(err.contains(QStringLiteral("cannot open ") + missing)) << err.toStdString();
    }
}

} // namespace
