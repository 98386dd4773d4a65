// One accepted run on the timing screen, start to end, on demo events of 100, 1,000 and
// 10,000 entries: the run filed on the current car, the best times, the save (committed to
// disk), the standing, the run block on the log printer (its switch on), the display frames,
// the roll to the next staged car and the rebuild of the announcer window (shown), timed until
// the event loop has nothing of it left (repaints included). The screen runs with scripted
// serial links and scripted message boxes on the offscreen platform.
//
// Beside it, the floor: one durable commit of the row an accepted run writes (run, cones and
// best times), which no accept can go below; and the same cycle with what it leaves queued
// (mostly the repaints of both windows) run outside the timing, to tell the two apart.
#include "bench_events.h"
#include "bench_main.h"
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
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <vector>

namespace {

using store::RunTime;

// Every demo car has made this many runs, so four are free for the benchmark.
constexpr int kDemoRuns = 2;
// Cars put on the staged list at a time.
constexpr int kStageBatch = 64;

// The staged-list item of each entry, as the stage box would add it.
QStringList stagedItems()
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
void freeLaterRuns()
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
bool runUntilIdle(EventCounter& counter)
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

bool hasFreeRun(const timing::frmTiming& t)
{
    for (const shell::FieldBox* box : t.txtCurrentTime) {
        if (scoring::isFreeRun(box->text()))
            return true;
    }
    return false;
}

void acceptCycle(benchmark::State& state, bool untilIdle)
{
    const int entries = int(state.range(0));
    testkit::ScreenHarness h;
    const QString path = h.folder() + QStringLiteral("/event.db");
    if (!QFile::copy(bench::demoEventFile(entries, kDemoRuns), path)) {
        state.SkipWithError("cannot copy the demo event");
        return;
    }
    h.useEventFile(path);
    auto& t = h.open<timing::frmTiming>();
    if (!h.loaded()) {
        state.SkipWithError("the timing screen did not load");
        return;
    }
    serial::ScriptedLink* display = h.port1();
    serial::ScriptedLink* logPrinter = h.port2();
    t.chkPrinterLogging->setChecked(true);
    if (!t.announcer->isVisible()) {
        state.SkipWithError("the announcer window is not shown");
        return;
    }
    EventCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);

    // The cars run in a spread-out order, so the standings walk every part of the table.
    const QStringList items = stagedItems();
    const qsizetype step = items.size() > 7919 ? 7919 : 37;
    qsizetype nextItem = 0;
    const auto stageMore = [&] {
        for (int i = 0; i < kStageBatch; ++i) {
            t.lstStagedCars->addItem(items[nextItem]);
            nextItem = (nextItem + step) % items.size();
        }
    };
    stageMore();
    t.cmdNextCar_Click();
    runUntilIdle(counter);
    bool idle = true;

    std::int64_t accepted = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        if (t.lstStagedCars->count() == 0 || !hasFreeRun(t)) {
            state.PauseTiming();
            if (t.lstStagedCars->count() == 0)
                stageMore();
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
        // As the operator presses it: through the button, so as one command.
        t.cmdAcceptTime->click();
        if (!untilIdle)
            state.PauseTiming();
        idle = runUntilIdle(counter) && idle;
        if (!untilIdle)
            state.ResumeTiming();
        accepted += display->writes().size() - frames;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);

    if (!h.dialogs().messages().isEmpty())
        state.SkipWithError(h.dialogs().messages().first().text.toStdString().c_str());
    else if (accepted != n)
        state.SkipWithError("an accept sent no display frame");
    else if (!idle)
        state.SkipWithError("the event loop never came to rest");
    state.SetItemsProcessed(accepted);
}

// The floor: the write an accepted run cannot do without, one row committed to disk.
void durableCommit(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("event.db"));
    if (!QFile::copy(bench::demoEventFile(int(state.range(0)), kDemoRuns), path)) {
        state.SkipWithError("cannot copy the demo event");
        return;
    }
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

} // namespace

int main(int argc, char** argv)
{
    return bench::runScreenBenchmarks(argc, argv, [] {
        benchmark::RegisterBenchmark("Accept one run", acceptCycle, true)
            ->Arg(100)
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Accept one run, queued work untimed", acceptCycle, false)
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Durable commit of one row", durableCommit)
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMillisecond);
    });
}
