// Benchmarks of "Write to File": the six result files from the event file to disk, on demo
// events of 100, 1,000 and 10,000 entries with three runs each.
#include "bench_events.h"
#include "results/result_files.h"
#include "store/event_handles.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

namespace {

void writeResultFiles(benchmark::State& state)
{
    const int entries = int(state.range(0));
    store::OpenEventDatabase(bench::demoEventFile(entries));
    const QString out = bench::workDir().filePath(QStringLiteral("out-%1/").arg(entries));
    QDir().mkpath(out);
    const results::ResultPageInfo info{QStringLiteral("Benchmark Event"),
                                       QStringLiteral("Benchmark Lot"),
                                       QDateTime(QDate(2024, 5, 18), QTime(10, 30))};
    for (auto _ : state) {
        const results::ResultFilesOutcome outcome = results::writeResultFiles(out, info);
        if (!outcome.written) {
            state.SkipWithError(outcome.error.toStdString().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * entries);
    store::CloseEventDatabase();
}

BENCHMARK(writeResultFiles)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same without the disk: the six files built in memory, to tell the building from the
// writing (each file is synced to disk before it is renamed into place).
void buildResultFiles(benchmark::State& state)
{
    store::OpenEventDatabase(bench::demoEventFile(int(state.range(0))));
    const results::ResultPageInfo info{QStringLiteral("Benchmark Event"),
                                       QStringLiteral("Benchmark Lot"),
                                       QDateTime(QDate(2024, 5, 18), QTime(10, 30))};
    for (auto _ : state)
        benchmark::DoNotOptimize(results::buildResultFiles(info));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    store::CloseEventDatabase();
}

BENCHMARK(buildResultFiles)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
