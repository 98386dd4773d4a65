// The live results server (`vantor serve`, its own process) on a demo event of 2,000 entries:
//
// - LiveAcceptToEvent: a run written to the event file as the accept writes it (one committed
//   Update by another connection) until the event of the new state reaches a client of the event
//   stream; median and 99th percentile over 200 accepts, each on another car, at uneven gaps so
//   that they fall anywhere between two looks of the server at the file; how many states each
//   accept made, and the bytes of the standings page at 2,000 entries (also as sent to a browser).
// - LiveFanOut: 200 clients of the event stream (16 to a device, the most the server takes from
//   one), one accept a second for --live_seconds (60 by default): whether every client got every
//   state, and the server's CPU time and memory.
//
// Every write stores a time that no write of the run stored before, so each repetition
// (--benchmark_repetitions) changes the file again and is measured alike.
#include "live_kit.h"

#include "store/pax_csv.h"
#include "vantor_tools/demo_event.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <vector>

namespace {

using store::RunTime;

constexpr int kEntries = 2000;
int liveSeconds = 60;

struct Event
{
    QTemporaryDir dir;
    QString path;
    std::vector<std::pair<QString, QString>> cars; // CarClass order
};

Event& demoEvent()
{
    static Event e = [] {
        Event made;
        made.path = made.dir.filePath(QStringLiteral("event.db"));
        tools::DemoOptions options;
        options.entries = kEntries;
        options.runs = 2;
        tools::demoEventFile(made.path, store::readPaxCsv(store::defaultPaxCsv()), options, false);
        sqlite3* db = nullptr;
        sqlite3_open_v2(made.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT CarNumb, Class FROM Entries ORDER BY CarNumb, Class", -1, &s,
                           nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            made.cars.emplace_back(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return made;
    }();
    return e;
}

// A time no write of the run has stored yet: each repetition of a benchmark changes the file
// (a time stored again changes nothing, and the server then has nothing to send).
RunTime freshTime()
{
    static qint64 written = 0;
    return RunTime::fromTicks(RunTime::kScale * 40 + (written++) * 137);
}

void LiveAcceptToEvent(benchmark::State& state)
{
    Event& e = demoEvent();
    for (auto _ : state) {
        live_kit::ServeProcess server(e.path);
        if (!server.started()) {
            state.SkipWithError("the server did not start");
            return;
        }
        live_kit::EventClient client(server.port());
        live_kit::waitFor([&] { return client.events() > 0; }, 5000);
        live_kit::Writer writer(e.path);
        const int first = client.events();
        std::vector<double> ms;
        QRandomGenerator random(7);
        // Each run of the benchmark takes the next free run of the cars.
        static int run = 2;
        for (int i = 0; i < 200; ++i) {
            const auto& [number, cls] = e.cars[std::size_t(i * 7) % e.cars.size()];
            live_kit::waitFor([] { return false; }, int(random.bounded(50, 250)));
            // Counted after the wait, so that a late state of the accept before is not taken
            // for this one's.
            const int before = client.events();
            const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
            writer.accept(number, cls, run, freshTime(), i % 3);
            if (!live_kit::waitFor([&] { return client.events() > before; }, 5000)) {
                state.SkipWithError("an accept never reached the client");
                return;
            }
            ms.push_back(double(client.lastArrival() - t0));
        }
        run = run == 5 ? 2 : run + 1;
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::size_t(double(ms.size()) * 0.99) - 1];
        state.counters["max_ms"] = ms.back();
        state.counters["server_rss_MiB"] = double(live_kit::residentKiB(server.pid())) / 1024.0;
        live_kit::waitFor([] { return false; }, 300);
        state.counters["states_per_accept"] = double(client.events() - first) / 200.0;
        // What a phone loads for the standings, and what each open page fetches again at a new
        // state.
        const auto bytes = [&](const char* path, const QByteArray& more = {}) {
            const QByteArray request = QByteArray("GET ") + path + " HTTP/1.1\r\n" + more + "\r\n";
            return double(live_kit::bodyOf(live_kit::rawRequest(server.port(), request)).size());
        };
        state.counters["standings_page_bytes"] = bytes("/");
        state.counters["standings_part_bytes"] = bytes("/standings.part");
        // As a browser has it sent (compressed where the server does).
        state.counters["standings_page_sent_bytes"] =
            bytes("/", "Accept-Encoding: gzip, deflate, br\r\n");
    }
}
BENCHMARK(LiveAcceptToEvent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void LiveFanOut(benchmark::State& state)
{
    Event& e = demoEvent();
    for (auto _ : state) {
        live_kit::ServeProcess server(e.path);
        if (!server.started()) {
            state.SkipWithError("the server did not start");
            return;
        }
        auto clients = live_kit::eventClients(server.port(), 200);
        live_kit::waitFor(
            [&] {
                return std::all_of(clients.begin(), clients.end(),
                                   [](const auto& c) { return c->events() > 0; });
            },
            10000);
        const qint64 first = clients.front()->lastVersion();
        live_kit::Writer writer(e.path);
        const double cpu0 = live_kit::cpuSeconds(server.pid());
        qint64 rssMax = 0;
        QElapsedTimer clock;
        clock.start();
        int late = 0; // updates not at every client within the second
        for (int i = 0; i < liveSeconds; ++i) {
            const auto& [number, cls] = e.cars[std::size_t(i * 11 + 3) % e.cars.size()];
            writer.accept(number, cls, 5, freshTime(), 0);
            const qint64 wanted = first + i + 1;
            const bool all = live_kit::waitFor(
                [&] {
                    return std::all_of(clients.begin(), clients.end(),
                                       [&](const auto& c) { return c->lastVersion() >= wanted; });
                },
                1000);
            late += all ? 0 : 1;
            rssMax = std::max(rssMax, live_kit::residentKiB(server.pid()));
            live_kit::waitFor([] { return false; },
                              int(qMax<qint64>(0, (i + 1) * 1000 - clock.elapsed())));
        }
        const double cpu = live_kit::cpuSeconds(server.pid()) - cpu0;
        int complete = 0;
        int skipped = 0;
        for (const auto& c : clients) {
            complete += c->lastVersion() == first + liveSeconds && c->skipped() == 0 ? 1 : 0;
            skipped += c->skipped();
        }
        state.counters["clients"] = double(clients.size());
        state.counters["updates"] = liveSeconds;
        state.counters["clients_with_every_update"] = complete;
        state.counters["states_skipped"] = skipped;
        state.counters["updates_late"] = late;
        state.counters["server_cpu_s"] = cpu;
        state.counters["server_cpu_pct"] = 100.0 * cpu / (double(clock.elapsed()) / 1000.0);
        state.counters["server_rss_max_MiB"] = double(rssMax) / 1024.0;
    }
}
BENCHMARK(LiveFanOut)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // --live_seconds=N: how long the fan-out runs (one accept a second); --live_tool=PATH: the
    // `vantor` whose server is weighed (another build's, to compare), the one built here if none.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--live_seconds="))
            liveSeconds = std::max(1, a.mid(15).toInt());
        else if (a.startsWith("--live_tool="))
            live_kit::setVantorTool(QString::fromLocal8Bit(a.mid(12)));
        else
            rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    QCoreApplication app(n, rest.data());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
