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
//
// And a long day's log: 2,000 accepts pressed from the event loop, as in the program, while
// `vantor serve` serves the file and the sqlite3 tool reads it twice an accept; the counters
// give the largest and the last size of the write-ahead log, in MB.
#include "accept_cycle.h"
#include "bench_main.h"
#include "timer_formats_bench.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

void acceptBesideReaders(benchmark::State& state)
{
    auto server = std::make_shared<QProcess>();
    auto reader = std::make_shared<QProcess>();
    auto wal = std::make_shared<QString>();
    auto largest = std::make_shared<qint64>(0);
    bench::Beside beside;
    beside.fromEventLoop = true;
    beside.start = [=](const QString& path) {
        *wal = path + QStringLiteral("-wal");
        server->start(QStringLiteral(VANTOR_TOOL),
                      {QStringLiteral("serve"), QStringLiteral("--db"), path,
                       QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        server->waitForReadyRead(10000);
        reader->setStandardOutputFile(QProcess::nullDevice());
        reader->start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                      {QStringLiteral("-batch"), path});
        reader->waitForStarted();
    };
    beside.beforeAccept = [=] {
        reader->write("SELECT count(*), min(BestPax) FROM Entries;\n"
                      "SELECT count(*) FROM journal;\n");
        reader->waitForBytesWritten(100);
        *largest = std::max(*largest, QFileInfo(*wal).size());
    };
    beside.finish = [=](benchmark::State& s) {
        const qint64 last = QFileInfo(*wal).size();
        reader->closeWriteChannel();
        reader->waitForFinished(30000);
        server->terminate();
        server->waitForFinished(10000);
        constexpr double mb = 1 << 20;
        s.counters["log_largest_MB"] = double(std::max(*largest, last)) / mb;
        s.counters["log_last_MB"] = double(last) / mb;
        if (server->exitStatus() != QProcess::NormalExit && server->state() != QProcess::NotRunning)
            s.SkipWithError("vantor serve did not end");
    };
    bench::acceptOnDemoFileBeside(state, true, beside);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runScreenBenchmarks(argc, argv, [] {
        bench::registerTimerFormatBenchmarks();
        const auto sizes = [](benchmark::internal::Benchmark* b) {
            b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
        };
        benchmark::RegisterBenchmark("Accept one run", bench::acceptOnDemoFile, true)->Apply(sizes);
        benchmark::RegisterBenchmark("Accept one run, queued work untimed", bench::acceptOnDemoFile,
                                     false)
            ->Apply(sizes);
        benchmark::RegisterBenchmark("Full repaint of both windows", bench::repaintOnDemoFile)
            ->Apply(sizes);
        benchmark::RegisterBenchmark("Durable commit of one row", bench::commitOnDemoFile)
            ->Apply(sizes);
        benchmark::RegisterBenchmark("Accept beside vantor serve and a reader", acceptBesideReaders)
            ->Arg(1000)
            ->Iterations(2000)
            ->Unit(benchmark::kMillisecond);
    });
}
