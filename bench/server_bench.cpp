// The event store on a PostgreSQL server next to the event file, in one run, on demo events of
// 1,000 and 10,000 entries:
//   - one accepted run on the timing screen, start to end (the cycle of timing_bench's "Accept
//     one run");
//   - a full standings walk: every entry read in CarClass order into result rows, as one
//     command of the operator (the walk the reports, the result files and the live pages do);
//   - one row committed, the write an accepted run cannot do without;
//   - one round trip to the server (SELECT 1), the unit the server adds.
// The walk is meant to stay in memory (no round trip per row), so within twice the file's; the
// accept within the file's plus one round trip and one commit of a row on the file.
//
// The server: VANTOR_BENCH_SERVER=postgresql://USER@HOST[:PORT]/DBNAME names one (its events
// are dropped again at the end); without it a private cluster is started for the run with
// tests/support/pg-cluster, syncing its commits to the disk (`fsync = on`, which the tests'
// cluster leaves off). Without either the server's benchmarks are skipped, saying why. The round
// trip's counter server_fsync_on tells whether the server's commits were durable ones.
#include "accept_cycle.h"
#include "bench_events.h"
#include "bench_main.h"
#include "results/result_row.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <utility>

namespace {

using bench::kDemoRuns;

// The server of the run and the events made on it.
class BenchServer
{
public:
    static BenchServer& get()
    {
        static BenchServer server;
        return server;
    }
    // Stops the private cluster, or drops the run's events on a server of the club's.
    void finish()
    {
        if (own_) {
            own_.reset();
            url_.clear();
            return;
        }
        // A server of the club's: the events of the run go again.
        PGconn* c = url_.isEmpty() ? nullptr : PQconnectdb(url_.toUtf8().constData());
        for (const auto& [key, name] : made_) {
            const QByteArray drop = "DROP SCHEMA IF EXISTS \"event_" + name.toUtf8() + "\" CASCADE";
            PQclear(PQexec(c, drop.constData()));
        }
        PQfinish(c);
        made_.clear();
        url_.clear();
    }

    // The server's address, or empty with *why.
    const QString& url(QString* why) const
    {
        *why = reason_;
        return url_;
    }

    // The demo event of `entries` entrants with `runs` runs each on the server (the seed of the
    // event files), made on first use; empty with *why when it cannot be.
    QString event(int entries, int runs, QString* why)
    {
        if (url_.isEmpty()) {
            *why = reason_;
            return {};
        }
        const auto key = std::make_pair(entries, runs);
        auto it = made_.find(key);
        if (it == made_.end()) {
            const QString name = QStringLiteral("bench%1_%2_%3")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(entries)
                                     .arg(runs);
            try {
                tools::DemoOptions options;
                options.entries = entries;
                options.runs = runs;
                options.seed = 2024;
                tools::demoEventFile(url_ + QStringLiteral("?event=") + name,
                                     store::readPaxCsv(store::defaultPaxCsv()), options, false);
            } catch (const std::exception& e) {
                *why = QString::fromUtf8(e.what());
                return {};
            }
            it = made_.emplace(key, name).first;
        }
        return url_ + QStringLiteral("?event=") + it->second;
    }

private:
    BenchServer()
    {
        url_ = qEnvironmentVariable("VANTOR_BENCH_SERVER");
        if (url_.isEmpty()) {
            // Commits synced to the disk, as on a club's server: the tests' cluster does not.
            own_ =
                std::make_unique<testkit::PrivateServer>(testkit::PrivateServer::Commits::Durable);
            url_ = own_->url();
            reason_ = own_->reason();
        }
    }

    QString url_, reason_;
    std::unique_ptr<testkit::PrivateServer> own_; // the run's own cluster
    std::map<std::pair<int, int>, QString> made_;
};

// The same event on the server all through the run: the cycle frees runs again as it needs.
void acceptOnServer(benchmark::State& state)
{
    bench::acceptCycle(state, true, [&](const QString&, QString* why) {
        return BenchServer::get().event(int(state.range(0)), kDemoRuns, why);
    });
}

void standingsWalk(benchmark::State& state, const QString& event)
{
    store::OpenEventDatabase(event);
    std::int64_t rows = 0;
    for (auto _ : state) {
        const store::CommandScope command;
        const std::vector<results::ResultRow> all =
            results::readResultRows(QStringLiteral("CarClass"));
        rows += std::int64_t(all.size());
        benchmark::DoNotOptimize(all.data());
    }
    store::CloseEventDatabase();
    state.SetItemsProcessed(rows);
}

void walkOnFile(benchmark::State& state)
{
    standingsWalk(state, bench::demoEventFile(int(state.range(0))));
}

void walkOnServer(benchmark::State& state)
{
    QString why;
    const QString event = BenchServer::get().event(int(state.range(0)), 3, &why);
    if (event.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    standingsWalk(state, event);
}

void commitOnServer(benchmark::State& state)
{
    QString why;
    const QString event = BenchServer::get().event(int(state.range(0)), kDemoRuns, &why);
    if (event.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    bench::durableCommit(state, event);
}

void roundTrip(benchmark::State& state)
{
    QString why;
    const QString url = BenchServer::get().url(&why);
    if (url.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    PGconn* c = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(c));
        PQfinish(c);
        return;
    }
    for (auto _ : state) {
        PGresult* r = PQexec(c, "SELECT 1");
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            state.SkipWithError(PQerrorMessage(c));
        PQclear(r);
    }
    // Whether the server's commits reach the disk: without it the commits below are not durable
    // ones, and cheaper than on a club's server.
    PGresult* fsync = PQexec(c, "SHOW fsync");
    state.counters["server_fsync_on"] =
        PQresultStatus(fsync) == PGRES_TUPLES_OK && QByteArray(PQgetvalue(fsync, 0, 0)) == "on"
            ? 1.0
            : 0.0;
    PQclear(fsync);
    PQfinish(c);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runScreenBenchmarks(
        argc, argv,
        [] {
            const auto sizes = [](benchmark::internal::Benchmark* b) {
                b->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
            };
            benchmark::RegisterBenchmark("Server round trip (SELECT 1)", roundTrip)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("Accept one run, event file", bench::acceptOnDemoFile,
                                         true)
                ->Apply(sizes);
            benchmark::RegisterBenchmark("Accept one run, server", acceptOnServer)->Apply(sizes);
            benchmark::RegisterBenchmark("Standings walk, event file", walkOnFile)->Apply(sizes);
            benchmark::RegisterBenchmark("Standings walk, server", walkOnServer)->Apply(sizes);
            benchmark::RegisterBenchmark("Commit of one row, event file", bench::commitOnDemoFile)
                ->Apply(sizes);
            benchmark::RegisterBenchmark("Commit of one row, server", commitOnServer)->Apply(sizes);
        },
        [] { BenchServer::get().finish(); });
}
