#pragma once

// The main() of the benchmarks that register their own: `add` registers them, then they run as
// the benchmark options of the command line say; `finish`, when given, runs after the last.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

namespace bench {

inline int runBenchmarks(int argc, char** argv, const std::function<void()>& add,
                         const std::function<void()>& finish = {})
{
    add();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish)
        finish();
    return 0;
}

// The same for benchmarks of a screen, with a QApplication. Nothing is shown: the screen runs on
// the offscreen platform unless told otherwise.
inline int runScreenBenchmarks(int argc, char** argv, const std::function<void()>& add,
                               const std::function<void()>& finish = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv, add, finish);
}

} // namespace bench
