// A whole event day through the program, as the crew runs it: the main menu offscreen, port 1
// (the timer and the big display) and port 2 (the log printer) on pseudo-terminal pairs made by
// socat. 120 entries come in through the registration screen's Import Entries; every car is
// staged by its number and runs four times, the timer sending each time on port 1; cones by the
// keypad keys and DNFs come from a seeded generator, with a few corrections (Back, Add Cone, Sub
// Cone, Save Chgs); the top ten on the log printer and the clock on the big display; then the
// audit's listings, Write to File and every printed report as a PDF file.
//
// The test scores every run with its own small scorer (tests/day/day_model.h) and checks the
// event file, every byte on both lines, the announcer window after each roll, the result files
// and the PDF files against it. It prints its wall time and the accepts per second.
#include "app/frmMainMenu.h"
#include "audit/frmAudit.h"
#include "day/day_model.h"
#include "registration/frmEntry.h"
#include "results/printer.h"
#include "results/printer_qt.h"
#include "serial/link.h"
#include "serial/port_map.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "store/run_time.h"
#include "support/pty_pair.h"
#include "support/screen_harness.h"
#include "timing/frmAnn.h"
#include "timing/frmTiming.h"
#include "timing/timer_link.h"
#include "vantor_tools/line_decoders.h"
#include "vantor_tools/timer_lines.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <set>

namespace {

using day::Car;
using day::kNoTime;
using day::secondsText;
using day::thousandths;
using testkit::PtyPair;
using testkit::waitUntil;

constexpr int kRounds = 4;
constexpr unsigned kSeed = 20260614;

// ---- the big display's frames, read back on the far end of port 1 -------------------------

using Frame = tools::DisplayFrame;

// What one frame on port 1 should be: its kind, and its bytes exactly or, for an accepted run,
// its run time, a class place in a range and the best time.
struct ExpectedFrame
{
    Frame::Kind kind = Frame::Kind::Unknown;
    QByteArray raw;
    int runMs = 0;
    int bestMs = 0;
    day::ClassPlace place;

    static ExpectedFrame exactly(Frame::Kind kind, QByteArray raw)
    {
        ExpectedFrame f;
        f.kind = kind;
        f.raw = std::move(raw);
        return f;
    }
    static ExpectedFrame acceptedRun(int runMs, int bestMs, day::ClassPlace place)
    {
        ExpectedFrame f;
        f.kind = Frame::Kind::Run;
        f.runMs = runMs;
        f.bestMs = bestMs;
        f.place = place;
        return f;
    }
};

// ---- the log printer's lines ---------------------------------------------------------------

// One printout on port 2: a run block (its first four lines exactly, the fifth a place in a
// range) or the top-ten lists.
struct ExpectedPrint
{
    QStringList head; // a run block's first four lines
    day::ClassPlace place;
    QStringList topTen;      // the whole top-ten printout
    std::set<int> tiedTimes; // times that more than one car has: their lines may swap

    static ExpectedPrint runBlock(QStringList head, day::ClassPlace place)
    {
        ExpectedPrint p;
        p.head = std::move(head);
        p.place = place;
        return p;
    }
};

const QStringList& blockFoot()
{
    static const QStringList foot = {" ", "Times/Positions are unofficial",
                                     " ", QString(38, QLatin1Char('=')),
                                     " ", " ",
                                     " ", " ",
                                     " ", " "};
    return foot;
}

// ---- the result files ----------------------------------------------------------------------

// A car's line in a result file: number and class from the first columns, then the numbers
// that end the line and the words after them (overall.txt and pax.txt end with bump and PAX
// class).
struct ResultLine
{
    QString number;
    QString cls;
    QStringList numbers;
    QStringList trailing;
    QString text;
};

ResultLine resultLine(const QString& line)
{
    ResultLine r{line.left(4), line.mid(5, 4).trimmed(), {}, {}, line};
    QStringList words = line.simplified().split(QLatin1Char(' '));
    while (!words.isEmpty() && thousandths(words.back()) < 0)
        r.trailing.prepend(words.takeLast());
    while (!words.isEmpty() && thousandths(words.back()) >= 0)
        r.numbers.prepend(words.takeLast());
    return r;
}

// The car lines of a result file in its blocks (blank lines between them).
QList<QList<ResultLine>> resultGroups(const QByteArray& bytes)
{
    QList<QList<ResultLine>> groups(1);
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw).remove(QLatin1Char('\r'));
        bool number = false;
        line.left(4).trimmed().toInt(&number);
        if (number && line.size() > 10)
            groups.back().append(resultLine(line));
        else if (line.trimmed().isEmpty() && !groups.back().isEmpty())
            groups.append(QList<ResultLine>());
    }
    if (groups.back().isEmpty())
        groups.removeLast();
    return groups;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class EventDay : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (PtyPair::socat().isEmpty())
            GTEST_SKIP() << "socat is not installed";
        ASSERT_TRUE(lines_.isValid());
        QString failed = timerLine_.start(lines_.path(), QStringLiteral("timer"));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        failed = printerLine_.start(lines_.path(), QStringLiteral("printer"));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        serial::setPortDevice(1, timerLine_.programEnd());
        serial::setPortDevice(2, printerLine_.programEnd());
        hadPdfDir_ = qEnvironmentVariableIsSet("VANTOR_PDF_DIR");
        previousPdfDir_ = qgetenv("VANTOR_PDF_DIR");
    }

    void TearDown() override
    {
        serial::setPortDevice(1, {});
        serial::setPortDevice(2, {});
        if (hadPdfDir_)
            qputenv("VANTOR_PDF_DIR", previousPdfDir_);
        else
            qunsetenv("VANTOR_PDF_DIR");
    }

    // ---- the operator's keys -------------------------------------------------------------

    static void typeKeys(const QString& keys) { testkit::ScreenHarness::typeKeys(keys); }
    static void pressEnter() { testkit::ScreenHarness::pressEnter(); }

    // Number and Enter; for the second class of a shared number, the class and Enter; check
    // the driver; Enter on "Move Car to Staged List".
    void stage(Car& car)
    {
        ASSERT_EQ(QApplication::focusWidget(), t->txtStagedCarnumb);
        typeKeys(car.number);
        pressEnter();
        if (t->txtStagedClass->text().trimmed() != car.cls) {
            t->txtStagedClass->setFocus();
            t->txtStagedClass->selectAll();
            typeKeys(car.cls);
            pressEnter();
        }
        ASSERT_EQ(QApplication::focusWidget(), t->cmdMoveStagedCarToList)
            << "stage box: " << t->txtStagedCarnumb->text().toStdString();
        ASSERT_EQ(t->txtStagedDriver->text(), car.driver());
        pressEnter();
        staged_.push_back(&car);
    }

    QString format() const { return QLatin1String(GetParam()); }
    bool trips() const { return tools::sendsStarts(format()); }

    // The start of the car on course, for a timer with start and finish eyes: its time of day
    // runs on from 23:00, so that the day goes past midnight.
    void startTrip()
    {
        ASSERT_TRUE(timerLine_.far().write(
            tools::tripLine(format(), true, tools::timeOfDayFromMs(clockMs_), ++startNumber_)));
        // The timer's own run times give the times (start-number-rt): its starts are only kept.
        if (t->timerReceiver().reportsTrips()) {
            ASSERT_TRUE(waitUntil([&] { return t->pairing().onCourse().size() == 1; }));
        }
    }

    // What the timer sends for a finish time on the far end of port 1: the marker timer's
    // message, an elapsed-time line, or the start and the finish of the run.
    void timerSends(int ms)
    {
        const QString text = secondsText(ms);
        QByteArray lines;
        if (!trips()) {
            lines = tools::finishTimeLine(format(), store::RunTime::fromText(text));
        } else {
            startTrip();
            if (HasFatalFailure())
                return;
            const qint64 finish = clockMs_ + ms;
            lines = tools::finishLines(format(), tools::timeOfDayFromMs(clockMs_),
                                       tools::timeOfDayFromMs(finish), startNumber_);
            clockMs_ = finish + 15000;
        }
        ASSERT_TRUE(timerLine_.far().write(lines));
        ++timerMessages_;
        // The echo: the marker timer's message for the time, whatever the timer's format.
        const QByteArray message = timing::timerMessage(text).toLatin1();
        display_.push_back(ExpectedFrame::exactly(Frame::Kind::Echo, message));
        ASSERT_TRUE(waitUntil([&] { return t->txtInputTime->text() == text; }))
            << "Time box: " << t->txtInputTime->text().toStdString() << ", sent "
            << text.toStdString();
    }

    // ---- the run order as the test follows it ---------------------------------------------

    void rolledForward()
    {
        if (current_)
            last_.push_front(current_);
        current_ = nullptr;
        if (!staged_.empty()) {
            current_ = staged_.front();
            staged_.pop_front();
        }
    }
    void rolledBack()
    {
        if (current_)
            staged_.push_front(current_);
        current_ = nullptr;
        if (!last_.empty()) {
            current_ = last_.front();
            last_.pop_front();
        }
    }

    // One announcer panel against a car (or empty without one).
    void checkPanel(const timing::frmAnn::Panel& p, const Car* car, const char* which)
    {
        SCOPED_TRACE(which);
        if (!car) {
            EXPECT_EQ(p.carNumb->text().trimmed(), QString());
            return;
        }
        EXPECT_EQ(p.carNumb->text(), car->storedNumber());
        EXPECT_EQ(p.carClass->text().trimmed(), car->cls);
        EXPECT_EQ(p.driver->text(), car->driver());
        EXPECT_EQ(thousandths(p.best->text()), day::bestRaw(*car)) << p.best->text().toStdString();
        EXPECT_EQ(thousandths(p.pax->text()), day::bestPax(*car)) << p.pax->text().toStdString();
        for (int k = 0; k < day::kRuns; ++k) {
            EXPECT_EQ(thousandths(p.runs[std::size_t(k)]->text()), car->runs[std::size_t(k)].ms)
                << "run " << k + 1;
            EXPECT_EQ(p.pylons[std::size_t(k)]->text().toInt(), car->runs[std::size_t(k)].cones)
                << "run " << k + 1;
        }
    }

    // The announcer after a roll: the car that ran last, the car on course, the first staged.
    void checkAnnouncer(const QString& after)
    {
        SCOPED_TRACE(after.toStdString());
        const timing::frmAnn& a = *t->announcer;
        checkPanel(a.previous, last_.empty() ? nullptr : last_.front(), "previous");
        checkPanel(a.current, current_, "current");
        checkPanel(a.next, staged_.empty() ? nullptr : staged_.front(), "next");
    }

    // ---- a run ----------------------------------------------------------------------------

    // The car on course finishes (or not): time, cones by the keys, Accept or DNF.
    void run(Car& car, int round)
    {
        ASSERT_EQ(current_, &car);
        day::Run r;
        r.ms = car.pace + int(random_() % 3001) - 1500 - round * 250;
        const unsigned c = random_() % 100;
        r.cones = c < 60 ? 0 : c < 85 ? 1 : c < 95 ? 2 : 3;
        const bool dnf = random_() % 100 < 4;
        const unsigned how = random_() % 3;
        QString conesText = QString::number(r.cones);

        if (dnf && how == 2) {
            // Off course and never through the finish: DNF without a time.
            r.ms = kNoTime;
            r.cones = day::kDnfCones;
            conesText = QStringLiteral("99");
            if (t->timerReceiver().reportsTrips()) {
                // Started, and taken off the course by the operator.
                startTrip();
                if (HasFatalFailure())
                    return;
                t->cmdOffCourse->click();
                clockMs_ += 60000;
            } else {
                t->cmdDNF->click();
            }
        } else {
            timerSends(r.ms);
            if (HasFatalFailure())
                return;
            if (dnf) {
                r.cones = day::kDnfCones;
                conesText = QStringLiteral("99");
                if (how == 0) {
                    t->cmdDNF->click();
                } else {
                    typeKeys(QStringLiteral("*"));
                    EXPECT_EQ(t->txtInputPylons->text(), QStringLiteral("99"));
                    t->cmdAcceptTime->click();
                }
            } else {
                // Now and then one cone too many, taken back.
                QString keys(r.cones, QLatin1Char('+'));
                if (random_() % 10 == 0)
                    keys += QStringLiteral("+-");
                typeKeys(keys);
                EXPECT_EQ(t->txtInputPylons->text(), r.cones ? conesText : QString());
                t->cmdAcceptTime->click();
            }
        }
        ++accepts_;

        const int runNumber = car.made + 1;
        car.runs[std::size_t(car.made++)] = r;
        const int best = day::bestRaw(car);
        const int pax = day::bestPax(car);
        const day::ClassPlace place = day::classPlace(cars_, car);
        printed_.push_back(ExpectedPrint::runBlock(
            {(car.number + QLatin1Char(' ') + car.cls).leftJustified(10) + car.driver(),
             QString(10, QLatin1Char(' ')) + car.car(),
             QStringLiteral("Run %1= %2  +%3").arg(runNumber).arg(secondsText(r.ms), conesText),
             QStringLiteral("Best: %1   BestPax: %2").arg(secondsText(best), secondsText(pax))},
            place));
        display_.push_back(ExpectedFrame::acceptedRun(r.ms, best, place));
        rolledForward();
        checkAnnouncer(
            QStringLiteral("accept %1 of car %2 %3").arg(accepts_).arg(car.number, car.cls));
        pump();
    }

    // ---- the corrections ------------------------------------------------------------------

    void back()
    {
        t->cmdRollBack->click();
        rolledBack();
        checkAnnouncer(QStringLiteral("Back after accept %1").arg(accepts_));
        t->cmdNextCar->click();
        rolledForward();
        checkAnnouncer(QStringLiteral("Next after Back after accept %1").arg(accepts_));
    }

    // A late cone call on the car that ran last.
    void fixCones(int change)
    {
        ASSERT_FALSE(last_.empty());
        Car& car = *last_.front();
        (change > 0 ? t->cmdAddCone : t->cmdSubCone)->click();
        day::Run& r = car.runs[std::size_t(car.made - 1)];
        if (r.cones != day::kDnfCones)
            r.cones = std::max(0, r.cones + change);
        car.modified = true;
        rolledBack();
        rolledForward();
        checkAnnouncer(QStringLiteral("%1 Cone after accept %2")
                           .arg(change > 0 ? QStringLiteral("Add") : QStringLiteral("Sub"))
                           .arg(accepts_));
    }

    // A hand edit of the current car's first run, stored with Save Chgs.
    void saveChanges(bool time)
    {
        ASSERT_NE(current_, nullptr);
        Car& car = *current_;
        ASSERT_GE(car.made, 1);
        day::Run& r = car.runs[0];
        QLineEdit* box = time ? t->txtCurrentTime[0] : t->txtCurrentPylon[0];
        if (time)
            r.ms = r.ms == kNoTime ? 61234 : r.ms - 137;
        else
            r.cones = r.cones == day::kDnfCones ? 0 : r.cones + 1;
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, time ? secondsText(r.ms) : QString::number(r.cones));
        t->cmdUpdateCurrent->click();
        car.modified = true;
        EXPECT_EQ(thousandths(t->txtCurrentBest->text()), day::bestRaw(car));
        EXPECT_EQ(thousandths(t->txtCurrentBestPax->text()), day::bestPax(car));
    }

    // ---- the two lines --------------------------------------------------------------------

    void pump()
    {
        timerLine_.far().pump();
        printerLine_.far().pump();
    }

    // The frames on port 1 as the rehearsal tools read them.
    QList<Frame> displayFrames()
    {
        tools::DisplayLineDecoder decoder;
        QList<Frame> frames = decoder.feed(timerLine_.far().received());
        frames += decoder.finish();
        return frames;
    }

    void checkDisplayFrames()
    {
        static const QRegularExpression run(
            QStringLiteral("^run (\\S+)  class place (\\d+)  best (\\S+)$"));
        const QList<Frame> frames = displayFrames();
        ASSERT_EQ(frames.size(), qsizetype(display_.size()));
        for (std::size_t i = 0; i < display_.size(); ++i) {
            const ExpectedFrame& e = display_[i];
            const Frame& f = frames[qsizetype(i)];
            SCOPED_TRACE("display frame " + std::to_string(i) + ": " + f.text.toStdString());
            ASSERT_EQ(f.kind, e.kind);
            if (e.kind != Frame::Kind::Run) {
                EXPECT_EQ(f.raw, e.raw);
                continue;
            }
            const QRegularExpressionMatch m = run.match(f.text);
            ASSERT_TRUE(m.hasMatch());
            EXPECT_EQ(thousandths(m.captured(1)), e.runMs);
            EXPECT_GE(m.captured(2).toInt(), e.place.lowest);
            EXPECT_LE(m.captured(2).toInt(), e.place.highest);
            EXPECT_EQ(thousandths(m.captured(3)), e.bestMs);
        }
    }

    // The log printer's paper as the rehearsal tools cut it into blocks.
    QList<tools::PrinterBlock> printerBlocks()
    {
        tools::LogPrinterDecoder decoder;
        QList<tools::PrinterBlock> blocks = decoder.feed(printerLine_.far().received());
        blocks += decoder.finish();
        return blocks;
    }

    void checkPrintouts()
    {
        using Kind = tools::PrinterBlock::Kind;
        const QList<tools::PrinterBlock> blocks = printerBlocks();
        ASSERT_EQ(blocks.size(), qsizetype(printed_.size()));
        for (std::size_t i = 0; i < printed_.size(); ++i) {
            const ExpectedPrint& e = printed_[i];
            const tools::PrinterBlock& b = blocks[qsizetype(i)];
            const QStringList& lines = b.lines;
            SCOPED_TRACE("printout " + std::to_string(i) + ": " + b.summary.toStdString());
            EXPECT_TRUE(b.whole);
            if (!e.topTen.isEmpty()) {
                ASSERT_EQ(b.kind, Kind::TopTen);
                ASSERT_EQ(lines.size(), e.topTen.size());
                for (qsizetype k = 0; k < lines.size(); ++k) {
                    const QString& got = lines[k];
                    const QString& want = e.topTen[k];
                    // Equal times may come in either order; the place and time stand.
                    const int time = thousandths(want.right(8));
                    if (want.size() == 23 && time > 0 && e.tiedTimes.count(time))
                        EXPECT_EQ(got.left(4) + got.right(8), want.left(4) + want.right(8));
                    else
                        EXPECT_EQ(got, want) << "top-ten line " << k;
                }
                continue;
            }
            ASSERT_EQ(b.kind, Kind::Run);
            ASSERT_EQ(lines.size(), 15);
            EXPECT_EQ(lines.mid(0, 4), e.head);
            const QString prefix = QStringLiteral("Position in class:  ");
            ASSERT_TRUE(lines[4].startsWith(prefix)) << lines[4].toStdString();
            const QStringList parts = lines[4].mid(prefix.size()).split(QStringLiteral(" of  "));
            ASSERT_EQ(parts.size(), 2) << lines[4].toStdString();
            EXPECT_GE(parts[0].toInt(), e.place.lowest) << lines[4].toStdString();
            EXPECT_LE(parts[0].toInt(), e.place.highest) << lines[4].toStdString();
            EXPECT_EQ(parts[1].toInt(), e.place.cars) << lines[4].toStdString();
            EXPECT_EQ(lines.mid(5), blockFoot());
        }
    }

    // The top-ten printout as the cars stand.
    ExpectedPrint topTenPrint() const
    {
        const auto list = [](QStringList& out, const std::vector<std::pair<int, const Car*>>& top) {
            for (std::size_t i = 0; i < top.size(); ++i)
                out << QString::number(i + 1).rightJustified(3) + QLatin1Char(' ') +
                           top[i].second->number.rightJustified(4) + QLatin1Char(' ') +
                           top[i].second->cls.leftJustified(5) + QLatin1Char(' ') +
                           secondsText(top[i].first).rightJustified(8);
        };
        ExpectedPrint p;
        QStringList& l = p.topTen;
        l << "  "
          << "  "
          << "  "
          << "Top 10 Drivers by Raw Time"
          << "  "
          << "Pos   Car/Class   Best";
        list(l, day::topTen(cars_, day::bestRaw));
        l << "  "
          << "  "
          << "Top 10 Drivers by Pax"
          << "  "
          << "Pos Car/Class   Pax";
        list(l, day::topTen(cars_, day::bestPax));
        l << "  "
          << "  "
          << "  "
          << "  ";
        std::map<int, int> raw;
        std::map<int, int> pax;
        for (const Car& c : cars_) {
            ++raw[day::bestRaw(c)];
            ++pax[day::bestPax(c)];
        }
        for (const auto& [time, n] : raw)
            if (n > 1)
                p.tiedTimes.insert(time);
        for (const auto& [time, n] : pax)
            if (n > 1)
                p.tiedTimes.insert(time);
        return p;
    }

    QTemporaryDir lines_;
    PtyPair timerLine_;
    PtyPair printerLine_;
    bool hadPdfDir_ = false;
    QByteArray previousPdfDir_;
    testkit::ScreenHarness h;
    std::mt19937 random_{kSeed};
    std::vector<Car> cars_;
    timing::frmTiming* t = nullptr;

    std::deque<Car*> staged_;
    Car* current_ = nullptr;
    std::deque<Car*> last_;

    std::vector<ExpectedFrame> display_;
    std::vector<ExpectedPrint> printed_;
    int accepts_ = 0;
    int timerMessages_ = 0;
    qint64 clockMs_ = 23LL * 3600 * 1000;
    int startNumber_ = 0;
};

TEST_P(EventDay, FromTheImportToTheLastResultFile)
{
    QElapsedTimer wall;
    wall.start();

    // The event file with its classes, named in the stored settings as the crew leaves them.
    for (const day::ClassRow& c : day::classTable())
        h.event().pax(testkit::PaxRow(QString::fromLatin1(c.cls), QString::fromLatin1(c.factor),
                                      QString::fromLatin1(c.group)));
    h.event().close();
    {
        shell::Settings settings;
        settings.setDbName(h.eventPath());
        settings.setLoadConfigScreen(false);
        settings.setTimerFormat(format());
        ASSERT_TRUE(settings.sync());
    }
    h.useRealLinks();
    cars_ = day::makeEntrants(random_);
    ASSERT_EQ(cars_.size(), 120u);
    const QString entryPath = QDir(h.folder()).filePath(QStringLiteral("entries.csv"));
    {
        QFile f(entryPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(day::entryFile(cars_));
    }

    app::frmMainMenu menu;
    menu.show();
    QApplication::setActiveWindow(&menu);

    // ---- registration: Import Entries --------------------------------------------------
    menu.findChild<QPushButton*>(QStringLiteral("cmdRegistration"))->click();
    auto* entry = qobject_cast<registration::frmEntry*>(menu.registrationScreen());
    ASSERT_NE(entry, nullptr) << h.dialogs().texts().join('|').toStdString();
    QApplication::setActiveWindow(entry);
    h.dialogs().queueFile(entryPath);
    entry->cmdImport->click();
    EXPECT_EQ(h.dialogs().texts(),
              QStringList{QStringLiteral("Read 120 records of entries.csv: 120 entries added, 0 "
                                         "not stored")});
    EXPECT_EQ(entry->txtEntryCount->text(), QStringLiteral(" 120"));
    EXPECT_EQ(entry->lstCurrentEntries->count(), 120);
    h.dialogs().clear();
    entry->cmdExit->click();
    testkit::ScreenHarness::processEvents();
    for (const Car& car : cars_) {
        const auto stored = testkit::EventFixture::read(h.eventPath(), car.number, car.cls);
        ASSERT_TRUE(stored) << car.number.toStdString() << ' ' << car.cls.toStdString();
        EXPECT_EQ(QStringList(
                      {stored->driver, stored->car, stored->bump, stored->paxClass, stored->group}),
                  QStringList({car.driver(), car.car(), car.bump, car.paxClass, car.group}));
    }

    // ---- timing: the day ---------------------------------------------------------------
    menu.findChild<QPushButton*>(QStringLiteral("cmdTiming"))->click();
    t = qobject_cast<timing::frmTiming*>(menu.timingScreen());
    ASSERT_NE(t, nullptr) << h.dialogs().texts().join('|').toStdString();
    QApplication::setActiveWindow(t);
    testkit::ScreenHarness::processEvents();
    ASSERT_TRUE(t->comTimer->portOpen());
    ASSERT_TRUE(t->comLogging->portOpen());
    ASSERT_TRUE(t->chkPrinterLogging->isChecked());
    ASSERT_EQ(t->lstDrivers->count(), 120);

    // After these accepts, a correction.
    enum class Fix { Back, AddCone, SubCone, SaveCones, SaveTime };
    const std::map<int, Fix> fixes = {
        {37, Fix::Back},     {58, Fix::AddCone},  {122, Fix::SubCone},  {150, Fix::SaveCones},
        {250, Fix::Back},    {301, Fix::AddCone}, {333, Fix::SaveTime}, {415, Fix::SubCone},
        {416, Fix::SubCone}, {460, Fix::Back}};

    QElapsedTimer running;
    running.start();
    const int carsInRound = int(cars_.size());
    for (int round = 0; round < kRounds; ++round) {
        std::size_t next = 0;
        const auto topUp = [&](std::size_t upTo) {
            for (; next < cars_.size() && next <= upTo; ++next) {
                stage(cars_[next]);
                if (HasFatalFailure())
                    return;
            }
        };
        topUp(2);
        ASSERT_FALSE(HasFatalFailure());
        t->cmdNextCar->click();
        rolledForward();
        checkAnnouncer(QStringLiteral("Next at the start of round %1").arg(round + 1));
        for (int i = 0; i < carsInRound; ++i) {
            // Three cars wait behind the one on course.
            topUp(std::size_t(i) + 3);
            ASSERT_FALSE(HasFatalFailure());
            run(cars_[std::size_t(i)], round);
            ASSERT_FALSE(HasFailure()) << "round " << round + 1 << ", car " << i + 1;
            const auto fix = fixes.find(accepts_);
            if (fix == fixes.end())
                continue;
            switch (fix->second) {
            case Fix::Back:
                back();
                break;
            case Fix::AddCone:
                fixCones(1);
                break;
            case Fix::SubCone:
                fixCones(-1);
                break;
            case Fix::SaveCones:
                saveChanges(false);
                break;
            case Fix::SaveTime:
                saveChanges(true);
                break;
            }
            ASSERT_FALSE(HasFailure()) << "the correction after accept " << accepts_;
        }
        EXPECT_FALSE(t->carIsCurrent());
        if (round == 1) {
            // Half-way: the top ten on the log printer and the time of day on the big display.
            t->cmdLogTopTen->click();
            printed_.push_back(topTenPrint());
            h.setNow(QDateTime(QDate(2026, 6, 14), QTime(9, 7, 30)));
            t->cmdTimeOfDay->click();
            display_.push_back(
                ExpectedFrame::exactly(Frame::Kind::Clock, QByteArray("\x92") + "7090\r\n"));
            display_.push_back(
                ExpectedFrame::exactly(Frame::Kind::Clock, QByteArray("\x94") + "0907\r\n"));
        }
    }
    const double runningSeconds = double(running.nsecsElapsed()) / 1e9;

    // Every byte on both lines: one echo per timer message and one accepted-run frame per
    // accept on port 1, one run block per accept on port 2, each as the test worked it out.
    qsizetype printedLines = 0;
    for (const ExpectedPrint& p : printed_)
        printedLines += p.topTen.isEmpty() ? 15 : p.topTen.size();
    ASSERT_TRUE(waitUntil([&] {
        pump();
        return timerLine_.far().received().count('\n') >= qsizetype(display_.size()) &&
               printerLine_.far().received().count('\n') >= printedLines;
    })) << "display frames: "
        << timerLine_.far().received().count('\n') << " of " << display_.size()
        << "; printed lines: " << printerLine_.far().received().count('\n') << " of "
        << printedLines;
    EXPECT_EQ(accepts_, kRounds * carsInRound);
    const QList<Frame> frames = displayFrames();
    const auto framesOfKind = [&](Frame::Kind kind) {
        return std::count_if(frames.begin(), frames.end(),
                             [&](const Frame& f) { return f.kind == kind; });
    };
    EXPECT_EQ(framesOfKind(Frame::Kind::Echo), timerMessages_);
    EXPECT_EQ(framesOfKind(Frame::Kind::Run), accepts_);
    const QList<tools::PrinterBlock> blocks = printerBlocks();
    EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(),
                            [](const tools::PrinterBlock& b) {
                                return b.kind == tools::PrinterBlock::Kind::Run && b.whole;
                            }),
              accepts_);
    checkDisplayFrames();
    checkPrintouts();

    // ---- the event file ------------------------------------------------------------------
    std::map<std::pair<QString, QString>, testkit::StoredEntry> stored;
    for (const Car& car : cars_) {
        SCOPED_TRACE(car.number.toStdString() + ' ' + car.cls.toStdString());
        const auto row = testkit::EventFixture::read(h.eventPath(), car.number, car.cls);
        ASSERT_TRUE(row);
        for (int k = 0; k < day::kRuns; ++k) {
            EXPECT_EQ(thousandths(row->times[k]), car.runs[std::size_t(k)].ms) << "run " << k + 1;
            EXPECT_EQ(row->cones[k], car.runs[std::size_t(k)].cones) << "run " << k + 1;
        }
        EXPECT_EQ(thousandths(row->bestTime), day::bestRaw(car));
        EXPECT_EQ(thousandths(row->bestPax), day::bestPax(car));
        EXPECT_EQ(row->modified, car.modified);
        stored.emplace(std::pair(car.storedNumber(), car.cls), *row);
    }

    // ---- the results audit -----------------------------------------------------------------
    t->cmdAuditResults->click();
    auto* audit = qobject_cast<audit::frmAudit*>(menu.auditScreen());
    ASSERT_NE(audit, nullptr);
    const auto grid = [&] {
        QList<QStringList> rows;
        const QTableWidget* g = audit->gridSelectedCars;
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < g->columnCount(); ++c)
                row << (g->item(r, c) ? g->item(r, c)->text().trimmed() : QString());
            rows << row;
        }
        return rows;
    };
    const auto nothingListed = [&] {
        const QList<QStringList> rows = grid();
        return rows.size() == 1 && rows[0].join(QString()).isEmpty();
    };
    audit->txtRunCount->setText(QStringLiteral("4"));
    audit->cmdShowRunsDiffs->click();
    EXPECT_TRUE(nothingListed()) << "every car made four runs";
    audit->txtRunCount->setText(QStringLiteral("3"));
    audit->cmdShowRunsDiffs->click();
    EXPECT_EQ(grid().size(), 120);
    audit->cmdNoShows->click();
    EXPECT_TRUE(nothingListed()) << "every car ran";
    audit->cmdShowModified->click();
    QList<QStringList> modified;
    for (const Car& car : cars_) {
        if (!car.modified)
            continue;
        QStringList row{QString::number(modified.size() + 1), car.number, car.cls, car.driver(),
                        car.car()};
        for (const day::Run& r : car.runs)
            row << QStringLiteral("%1 (%2)").arg(secondsText(r.ms)).arg(r.cones);
        modified << row;
    }
    EXPECT_GE(modified.size(), 5);
    EXPECT_EQ(grid(), modified);

    // ---- Write to File ---------------------------------------------------------------------
    t->cmdWriteToFile->click();
    const QString out = shell::ExtDrive;
    const auto storedRow = [&](const ResultLine& line) -> const testkit::StoredEntry* {
        const auto it = stored.find(std::pair(line.number, line.cls));
        return it == stored.end() ? nullptr : &it->second;
    };
    // overall.txt, pax.txt and allruns.txt: every car once with its runs and best times, in
    // order of best time, of PAX time, and by class.
    for (const char* name : {"overall.txt", "pax.txt", "allruns.txt"}) {
        SCOPED_TRACE(name);
        const QString file = QString::fromLatin1(name);
        std::set<std::pair<QString, QString>> seen;
        int previous = 0;
        for (const QList<ResultLine>& group : resultGroups(readFile(out + file))) {
            std::set<QString> bumps;
            for (const ResultLine& line : group) {
                SCOPED_TRACE(line.text.toStdString());
                const testkit::StoredEntry* row = storedRow(line);
                ASSERT_NE(row, nullptr);
                EXPECT_TRUE(seen.insert({line.number, line.cls}).second);
                bumps.insert(row->bump);
                ASSERT_GE(line.numbers.size(), 14);
                const QStringList tail = line.numbers.mid(line.numbers.size() - 14);
                for (int k = 0; k < day::kRuns; ++k) {
                    EXPECT_EQ(thousandths(tail[2 * k]), thousandths(row->times[k]));
                    EXPECT_EQ(tail[2 * k + 1].toInt(), row->cones[k]);
                }
                EXPECT_EQ(thousandths(tail[12]), thousandths(row->bestTime));
                EXPECT_EQ(thousandths(tail[13]), thousandths(row->bestPax));
                if (file != QLatin1String("allruns.txt")) {
                    EXPECT_EQ(line.trailing, QStringList({row->bump, row->paxClass}));
                    const int order = thousandths(
                        file == QLatin1String("overall.txt") ? row->bestTime : row->bestPax);
                    EXPECT_GE(order, previous);
                    previous = order;
                }
            }
            if (file == QLatin1String("allruns.txt")) {
                EXPECT_EQ(bumps.size(), 1u) << "a class block holds one class";
            }
        }
        EXPECT_EQ(seen.size(), 120u);
    }
    // byclass.txt: each class block in order of PAX time, the bump class in the class column.
    {
        std::set<QString> seen;
        for (const QList<ResultLine>& group :
             resultGroups(readFile(out + QStringLiteral("byclass.txt")))) {
            int previousPax = 0;
            for (const ResultLine& line : group) {
                SCOPED_TRACE(line.text.toStdString());
                const auto car = std::find_if(cars_.begin(), cars_.end(), [&](const Car& c) {
                    return c.storedNumber() == line.number && c.bump == line.cls;
                });
                ASSERT_NE(car, cars_.end());
                const testkit::StoredEntry& row = stored.at({car->storedNumber(), car->cls});
                EXPECT_TRUE(seen.insert(line.number + line.cls).second);
                EXPECT_EQ(line.cls, group.front().cls);
                ASSERT_GE(line.numbers.size(), 2);
                EXPECT_EQ(thousandths(line.numbers[line.numbers.size() - 2]),
                          thousandths(row.bestTime));
                EXPECT_EQ(thousandths(line.numbers.back()), thousandths(row.bestPax));
                EXPECT_GE(thousandths(row.bestPax), previousPax);
                previousPax = thousandths(row.bestPax);
            }
        }
        EXPECT_EQ(seen.size(), 120u);
    }
    // points.csv: a line for each car, with its bump class and driver.
    {
        std::set<QString> expected;
        for (const Car& car : cars_)
            expected.insert(
                QStringLiteral("\"%1\",\"%2\",\"%3\"").arg(car.number, car.bump, car.driver()));
        std::set<QString> got;
        for (const QByteArray& line : readFile(out + QStringLiteral("points.csv")).split('\n')) {
            if (!line.trimmed().isEmpty())
                got.insert(QString::fromLatin1(line).section(QLatin1Char(','), 0, -2));
        }
        EXPECT_EQ(got, expected);
    }
    const QString page = QString::fromLatin1(readFile(out + QStringLiteral("byclass.htm")));
    for (const Car& car : cars_)
        EXPECT_TRUE(page.contains(car.driver())) << car.driver().toStdString();

    // ---- every report to PDF ---------------------------------------------------------------
    const QString pdfFolder = QDir(h.folder()).filePath(QStringLiteral("pdf"));
    ASSERT_TRUE(QDir().mkpath(pdfFolder));
    qputenv("VANTOR_PDF_DIR", QFile::encodeName(pdfFolder));
    results::QtPrinter pdf(results::QtPrinter::Output::PdfOnly);
    results::PrinterDevice* previousPrinter = results::setPrinter(&pdf);
    for (QPushButton* report : {t->cmdPrintByClass, t->cmdPrintOverall, t->cmdPrintPaxOverall,
                                t->cmdPrintRawTimes, t->cmdQuickResults})
        report->click();
    audit->cmdPrintTable->click();
    results::setPrinter(previousPrinter);
    const QStringList pdfs =
        QDir(pdfFolder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    ASSERT_EQ(pdfs.size(), 6) << pdfs.join(' ').toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        ADD_FAILURE() << "pdftotext is missing: the PDF files were not read back";
    } else {
        // The four standings list every driver; the quick stats the day's fastest.
        for (int i = 0; i < 4; ++i) {
            const QString text = pdfText(QDir(pdfFolder).filePath(pdfs[i]));
            for (const Car& car : cars_)
                EXPECT_TRUE(text.contains(car.driver()))
                    << pdfs[i].toStdString() << ": " << car.driver().toStdString();
        }
        const Car* fastest = day::topTen(cars_, day::bestRaw).front().second;
        EXPECT_TRUE(pdfText(QDir(pdfFolder).filePath(pdfs[4])).contains(fastest->driver()));
    }

    // Nothing went wrong all day.
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));

    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("event day: %d accepts, %d timer messages; wall time %.1f s; the runs %.1f s, "
                "%.1f accepts per second\n",
                accepts_, timerMessages_, wallSeconds, runningSeconds, accepts_ / runningSeconds);
    RecordProperty("wall_seconds", QString::number(wallSeconds, 'f', 1).toStdString());
    RecordProperty("accepts_per_second",
                   QString::number(accepts_ / runningSeconds, 'f', 1).toStdString());
}

} // namespace

// The day once per timer format.
INSTANTIATE_TEST_SUITE_P(
    Formats, EventDay,
    testing::Values("marker", "elapsed", "eye-letter", "fixed-30", "start-number",
                    "start-number-rt"),
    [](const testing::TestParamInfo<const char*>& info) {
        return QString::fromLatin1(info.param).replace(u'-', u'_').toStdString();
    });
