/*
 * Times a finish from its line on the timer port to the matching echo written on the same scripted
 * link, and separately the bookkeeping that pairs starts with finishes. Each screen benchmark
 * builds its own event, settings and screen, then feeds lines stamped by a simulated clock, so no
 * real run time is waited for. Formats that send starts keep a queue of pending starts, from which
 * each finish takes the oldest; the others get a finished time alone.
 */
#include "timer_formats_bench.h"

#include "serial/scripted_link.h"
#include "serial/timer_formats/timer_format.h"
#include "shell/settings.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"
#include "timing/start_finish.h"
#include "vantor_tools/timer_lines.h"

#include <benchmark/benchmark.h>

namespace bench {

namespace {

constexpr qint64 kRunMs = 45123;
// Short enough that five starts fit in one run: the fifth leaves at 36 s, before the first car's
// finish at 45.123 s.
constexpr qint64 kStartGapMs = 9000;

// The screen on `format`, an event with one car current and nothing else to do.
struct FormatScreen
{
    explicit FormatScreen(const QString& format)
    {
        h.event()
            .pax({testkit::PaxRow("ES", "0.8", "D", "E Street")})
            .entry(testkit::EntryRow("12", "ES", "SMITH", "MIATA").inGroup("D"));
        // Stored and synced ahead of opening the screen, which is handed the format in no other
        // way.
        shell::Settings s;
        s.setTimerFormat(format);
        s.sync();
        screen = &h.open<timing::frmTiming>();
        screen->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
    }
    testkit::ScreenHarness h;
    timing::frmTiming* screen = nullptr;
};

// One finish per iteration, its echo checked. A timer with eyes gets each car's start untimed
// before its finish, `onCourse` cars running ahead of it.
void finishToEcho(benchmark::State& state, const QString& format, int onCourse)
{
    FormatScreen f(format);
    serial::ScriptedLink* line = f.h.port1();
    const bool trips = tools::sendsStarts(format);
    qint64 clockMs = 8LL * 3600 * 1000;
    int number = 0;
    std::deque<qint64> starts;
    const auto start = [&] {
        starts.push_back(clockMs);
        line->feed(tools::tripLine(format, true, tools::timeOfDayFromMs(clockMs), ++number));
        clockMs += kStartGapMs;
    };
    // One start fewer than `onCourse`, since each iteration adds its own before the finish: for 5
    // cars, 4 here; for 1, none.
    for (int i = 0; trips && i + 1 < onCourse; ++i)
        start();
    // One expected echo serves the whole loop because every run lasts exactly kRunMs, which is
    // 451230 ticks.
    const QByteArray echo =
        serial::timerMessage(store::RunTime::fromTicks(kRunMs * 10).format3()).toLatin1();
    for (auto _ : state) {
        QByteArray finish;
        if (!trips) {
            finish = tools::finishTimeLine(format, store::RunTime::fromTicks(kRunMs * 10));
        } else {
            state.PauseTiming();
            start();
            const qint64 at = starts.front() + kRunMs;
            starts.pop_front();
            // Keeps the next start later than this finish. With one car the start leaves the clock
            // at 9 s, and the finish at 45.123 s moves it to 45.124 s.
            clockMs = std::max(clockMs, at + 1);
            finish = tools::finishLines(format, tools::timeOfDayFromMs(at - kRunMs),
                                        tools::timeOfDayFromMs(at), number);
            // Every echo has the same bytes, so one left from an earlier finish would satisfy the
            // check below even if this finish wrote nothing.
            line->clearWritten();
            state.ResumeTiming();
        }
        line->feed(finish);
        if (!line->written().endsWith(echo)) {
            state.SkipWithError("no echo of the finish");
            break;
        }
        if (!trips) {
            state.PauseTiming();
            line->clearWritten();
            state.ResumeTiming();
        }
    }
    // The cars on course as the last finish came, that one included.
    if (f.screen->timerReceiver().reportsTrips())
        state.counters["on_course"] = double(f.screen->pairing().onCourse().size() + 1);
}

// The pairing alone: a finish and the next start each iteration, five cars on course.
void pairFiveOnCourse(benchmark::State& state)
{
    timing::StartFinishPairing p;
    std::int64_t clock = 8LL * 3600 * store::RunTime::kScale;
    const std::int64_t gap = 9 * store::RunTime::kScale;
    for (int i = 0; i < 5; ++i, clock += gap)
        p.start(store::RunTime::fromTicks(clock), QStringLiteral("12 ES"));
    // Each pass finishes at clock + 1 tick and starts the next car at clock + 2, so times keep
    // rising and one start replaces each finish.
    for (auto _ : state) {
        const auto finish = p.finish(store::RunTime::fromTicks(clock + 1));
        benchmark::DoNotOptimize(finish.elapsed);
        p.finishScored();
        benchmark::DoNotOptimize(
            p.start(store::RunTime::fromTicks(clock + 2), QStringLiteral("7 ES")));
        clock += gap;
    }
}

} // namespace

void registerTimerFormatBenchmarks()
{
    for (const QString& format : serial::timerFormatNames()) {
        // The lambda copies `format` because the benchmark runs after this loop has ended.
        benchmark::RegisterBenchmark(
            QStringLiteral("Timer finish to echo/%1").arg(format).toStdString().c_str(),
            [format](benchmark::State& s) { finishToEcho(s, format, 1); })
            ->Unit(benchmark::kMicrosecond);
        if (tools::sendsStarts(format) && format != u"start-number-rt")
            benchmark::RegisterBenchmark(
                QStringLiteral("Timer finish to echo, 5 cars on course/%1")
                    .arg(format)
                    .toStdString()
                    .c_str(),
                [format](benchmark::State& s) { finishToEcho(s, format, 5); })
                ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("Pairing, 5 cars on course", pairFiveOnCourse)
        ->Unit(benchmark::kNanosecond);
}

} // namespace bench
