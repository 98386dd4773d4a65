#pragma once

// The accept cycle of the timing screen, shared by the benchmarks of the file store
// (timing_bench) and of the server store (server_bench): one accepted run, start to end, on the
// screen opened on a demo event, as "Accept one run" times it.
#include "bench_events.h"
#include "scoring/run_scoring.h"
#include "serial/scripted_link.h"
#include "shell/field_box.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "support/screen_harness.h"
#include "timing/frmAnn.h"
#include "timing/frmTiming.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>

namespace bench {

using store::RunTime;

// Every demo car has made this many runs, so four are free for the benchmark.
inline constexpr int kDemoRuns = 2;
// Cars put on the staged list at a time.
inline constexpr int kStageBatch = 64;

// The staged-list item of each entry, as the stage box would add it.
inline QStringList stagedItems()
{
    store::Recordset& rs = *store::rsEntries;
    QStringList items;
    rs.Index(QStringLiteral("CarClass"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        items << timing::stagedItem(rs.Fields("CarNumb").text(), rs.Fields("Class").text(),
                                    rs.Fields("Driver").text(), rs.Fields("CarDesc").text());
    return items;
}

// Takes every car back to its demo runs: runs 3 to 6 free again. One transaction, so that
// the reset leaves little behind for the timed commits to write back.
inline void freeLaterRuns()
{
    store::Recordset& rs = *store::rsEntries;
    store::dbEvent->beginBulk();
    rs.Index(QStringLiteral("CarClass"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        rs.Edit();
        for (std::size_t i = kDemoRuns; i < store::kRunCount; ++i) {
            rs.Fields(store::kTimeColumns[i]) = RunTime();
            rs.Fields(store::kConeColumns[i]) = 0;
        }
        rs.Update();
    }
    store::dbEvent->commitBulk();
}

// Counts the events delivered anywhere, so that a pass of the event loop that delivers none
// tells that nothing is left queued.
class EventCounter : public QObject
{
public:
    int delivered = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++delivered;
        return false;
    }
};

// Runs the event loop until a pass delivers nothing (posted events, repaints, deferred
// deletes). False when it never comes to rest.
inline bool runUntilIdle(EventCounter& counter)
{
    for (int pass = 0; pass < 100; ++pass) {
        counter.delivered = 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (counter.delivered == 0)
            return true;
    }
    return false;
}

inline bool hasFreeRun(const timing::frmTiming& t)
{
    for (const shell::FieldBox* box : t.txtCurrentTime) {
        if (scoring::isFreeRun(box->text()))
            return true;
    }
    return false;
}

// The event of the cycle, made for it in `folder` (the harness's): its path or address, or empty
// with *why saying why there is none.
using MakeEvent = std::function<QString(const QString& folder, QString* why)>;

// What runs beside the cycle: called before each accept (a reader's turn), and whether each
// accept is pressed from a running event loop, as in the program (which then folds the log into
// the file between two commands).
struct Beside
{
    std::function<void(const QString& path)> start;
    std::function<void()> beforeAccept;
    std::function<void(benchmark::State&)> finish;
    bool fromEventLoop = false;
};

// The timing screen opened on the event of the cycle, with its announcer window shown, the
// log printer on and the first car of a spread-out staged list current: what the cycle and the
// repaint beside it start from. `ready` is false with `why` when the screen could not be set up.
struct CycleScreen
{
    testkit::ScreenHarness h;
    timing::frmTiming* t = nullptr;
    EventCounter counter;
    QStringList items;
    qsizetype step = 37;
    qsizetype nextItem = 0;
    bool ready = false;
    std::string why;

    explicit CycleScreen(const MakeEvent& makeEvent, const Beside& beside = {})
    {
        QString whyNot;
        const QString path = makeEvent(h.folder(), &whyNot);
        if (path.isEmpty()) {
            why = whyNot.toStdString();
            return;
        }
        h.useEventFile(path);
        t = &h.open<timing::frmTiming>();
        if (!h.loaded()) {
            why = "the timing screen did not load";
            return;
        }
        if (beside.start)
            beside.start(path);
        t->chkPrinterLogging->setChecked(true);
        if (!t->announcer->isVisible()) {
            why = "the announcer window is not shown";
            return;
        }
        QCoreApplication::instance()->installEventFilter(&counter);
        // The cars run in a spread-out order, so the standings reach every part of the table.
        items = stagedItems();
        step = items.size() > 7919 ? 7919 : 37;
        stageMore();
        t->cmdNextCar_Click();
        runUntilIdle(counter);
        ready = true;
    }
    ~CycleScreen() { QCoreApplication::instance()->removeEventFilter(&counter); }
    CycleScreen(const CycleScreen&) = delete;
    CycleScreen& operator=(const CycleScreen&) = delete;

    void stageMore()
    {
        for (int i = 0; i < kStageBatch; ++i) {
            t->lstStagedCars->addItem(items[nextItem]);
            nextItem = (nextItem + step) % items.size();
        }
    }
};

inline void acceptCycle(benchmark::State& state, bool untilIdle, const MakeEvent& makeEvent,
                        const Beside& beside = {})
{
    CycleScreen screen(makeEvent, beside);
    if (!screen.ready) {
        state.SkipWithError(screen.why.c_str());
        return;
    }
    testkit::ScreenHarness& h = screen.h;
    timing::frmTiming& t = *screen.t;
    EventCounter& counter = screen.counter;
    serial::ScriptedLink* display = h.port1();
    serial::ScriptedLink* logPrinter = h.port2();
    bool idle = true;

    std::int64_t accepted = 0;
    std::int64_t n = 0;
    const auto cycles = [&] {
        for (auto _ : state) {
            if (t.lstStagedCars->count() == 0 || !hasFreeRun(t)) {
                state.PauseTiming();
                if (t.lstStagedCars->count() == 0)
                    screen.stageMore();
                if (!hasFreeRun(t)) {
                    freeLaterRuns();
                    t.LoadCurrentDriver(t.txtCurrentNumber->text(), t.txtCurrentClass->text());
                }
                display->clearWritten();
                logPrinter->clearWritten();
                runUntilIdle(counter);
                state.ResumeTiming();
            }
            // 40.000 to 59.999 s and 0 to 2 cones, the same sequence on every run.
            const std::int64_t thousandths = 40000 + (n * 7919) % 20000;
            t.txtInputTime->setText(RunTime::fromTicks(thousandths * 10).format3());
            t.txtInputPylons->setText(QString::number(n % 3));
            ++n;
            const qsizetype frames = display->writes().size();
            if (beside.beforeAccept) {
                state.PauseTiming();
                beside.beforeAccept();
                state.ResumeTiming();
            }
            // As the operator presses it: through the button, so as one command.
            if (beside.fromEventLoop) {
                QEventLoop loop;
                QMetaObject::invokeMethod(
                    &loop,
                    [&] {
                        t.cmdAcceptTime->click();
                        loop.quit();
                    },
                    Qt::QueuedConnection);
                loop.exec();
            } else {
                t.cmdAcceptTime->click();
            }
            if (!untilIdle)
                state.PauseTiming();
            idle = runUntilIdle(counter) && idle;
            if (!untilIdle)
                state.ResumeTiming();
            accepted += display->writes().size() - frames;
        }
    };
    // The cycles run inside a running event loop, as every command of the program does: what a
    // command leaves queued (the repaints, the fold of the log into the file) waits for the event
    // loop, and is timed only where the cycle runs until it is idle.
    QEventLoop running;
    QMetaObject::invokeMethod(
        &running,
        [&] {
            cycles();
            running.quit();
        },
        Qt::QueuedConnection);
    running.exec();
    if (beside.finish)
        beside.finish(state);

    if (!h.dialogs().messages().isEmpty())
        state.SkipWithError(h.dialogs().messages().first().text.toStdString().c_str());
    else if (accepted != n)
        state.SkipWithError("an accept sent no display frame");
    else if (!idle)
        state.SkipWithError("the event loop never came to rest");
    state.SetItemsProcessed(accepted);
}

// Repaints a window in full, drawn and handed to the screen before it returns. What a scroll
// area shows (the timing screen's whole layout) is repainted on its own: the repaint of the
// window around it does not reach into it.
inline void repaintWindow(QWidget& window)
{
    window.repaint();
    for (QScrollArea* area : window.findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly))
        if (area->widget())
            area->widget()->repaint();
}

// The other part of the floor: both windows painted in full, every box, as they stand after an
// accepted run (the timing screen with its current car, last cars and staged list; the
// announcer with its three panels). Each repaint is drawn and handed to the screen before it
// returns; what a box shows is drawn from the pictures kept of it, as every repaint of the
// program draws it.
inline void fullRepaint(benchmark::State& state, const MakeEvent& makeEvent)
{
    CycleScreen screen(makeEvent);
    if (!screen.ready) {
        state.SkipWithError(screen.why.c_str());
        return;
    }
    timing::frmTiming& t = *screen.t;
    t.txtInputTime->setText(QStringLiteral("45.123"));
    t.cmdAcceptTime->click();
    runUntilIdle(screen.counter);
    screen.counter.delivered = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        repaintWindow(t);
        repaintWindow(*t.announcer);
        ++rounds;
    }
    // Every box of both windows gets its paint event: some hundred a round.
    const double perRound = rounds ? double(screen.counter.delivered) / double(rounds) : 0.0;
    state.counters["events_per_repaint"] = perRound;
    if (!screen.h.dialogs().messages().isEmpty())
        state.SkipWithError(screen.h.dialogs().messages().first().text.toStdString().c_str());
    else if (perRound < 100)
        state.SkipWithError("the windows were not painted");
}

// The floor: the write an accepted run cannot do without, one row committed (to disk, or
// on the server).
// The event at `path` is the demo event's copy, made for it.
inline void durableCommit(benchmark::State& state, const QString& path)
{
    auto db = store::EventDatabase::open(path);
    store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    rs.Index(QStringLiteral("CarClass"));
    rs.MoveFirst();
    for (int i = 0; i < rs.RecordCount() / 2; ++i)
        rs.MoveNext();
    std::int64_t n = 0;
    for (auto _ : state) {
        const RunTime time = RunTime::fromTicks((40000 + (n * 7919) % 20000) * 10);
        rs.Edit();
        rs.Fields(store::kTimeColumns[kDemoRuns]) = time;
        rs.Fields(store::kConeColumns[kDemoRuns]) = int(n % 3);
        rs.Fields("BestTime") = time;
        rs.Fields("BestPax") = time;
        rs.Update();
        ++n;
    }
}

// The demo event of state.range(0) entries copied into the harness's folder for the cycle.
inline MakeEvent demoFileCopy(const benchmark::State& state)
{
    const int entries = int(state.range(0));
    return [entries](const QString& folder, QString* why) {
        const QString path = folder + QStringLiteral("/event.db");
        if (QFile::copy(demoEventFile(entries, kDemoRuns), path))
            return path;
        *why = QStringLiteral("cannot copy the demo event");
        return QString();
    };
}

// The cycle and the commit on a copy of the demo event file of state.range(0) entries.
inline void acceptOnDemoFileBeside(benchmark::State& state, bool untilIdle, const Beside& beside)
{
    acceptCycle(state, untilIdle, demoFileCopy(state), beside);
}

inline void acceptOnDemoFile(benchmark::State& state, bool untilIdle)
{
    acceptOnDemoFileBeside(state, untilIdle, {});
}

inline void repaintOnDemoFile(benchmark::State& state)
{
    fullRepaint(state, demoFileCopy(state));
}

inline void commitOnDemoFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("event.db"));
    if (!QFile::copy(demoEventFile(int(state.range(0)), kDemoRuns), path)) {
        state.SkipWithError("cannot copy the demo event");
        return;
    }
    durableCommit(state, path);
}

} // namespace bench
