// One accepted run on the timing screen, start to end, on demo events of 100, 1,000 and
// 10,000 entries: the run filed on the current car, the best times, the save (committed to
// disk), the standing, the display frame and the roll to the next staged car. The screen runs
// with scripted serial links and scripted message boxes, so nothing is shown or sent.
#include "bench_events.h"
#include "bench_main.h"
#include "scoring/run_scoring.h"
#include "serial/scripted_link.h"
#include "shell/field_box.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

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

bool hasFreeRun(const timing::frmTiming& t)
{
    for (const shell::FieldBox* box : t.txtCurrentTime) {
        if (scoring::isFreeRun(box->text()))
            return true;
    }
    return false;
}

void acceptCycle(benchmark::State& state)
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
        accepted += display->writes().size() - frames;
    }

    if (!h.dialogs().messages().isEmpty())
        state.SkipWithError(h.dialogs().messages().first().text.toStdString().c_str());
    else if (accepted != n)
        state.SkipWithError("an accept sent no display frame");
    state.SetItemsProcessed(accepted);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runScreenBenchmarks(argc, argv, [] {
        benchmark::RegisterBenchmark("Accept one run", acceptCycle)
            ->Arg(100)
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMillisecond);
    });
}
