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
#include "accept_cycle.h"
#include "bench_main.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    return bench::runScreenBenchmarks(argc, argv, [] {
        benchmark::RegisterBenchmark("Accept one run", bench::acceptOnDemoFile, true)
            ->Arg(100)
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Accept one run, queued work untimed", bench::acceptOnDemoFile,
                                     false)
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Durable commit of one row", bench::commitOnDemoFile)
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMillisecond);
    });
}
