// The store's cursors on demo events of 100, 1,000 and 10,000 entries (a row's update and a
// car's places also at 50,000): the operations the standings and the timing screen repeat on
// every accepted run.
#include "bench_events.h"
#include "bench_main.h"
#include "scoring/standings.h"
#include "store/backup.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/text_rules.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

using store::RunTime;

struct Key
{
    QString carNumb;
    QString cls;
};

std::vector<Key> keysOf(store::Recordset& rs)
{
    std::vector<Key> keys;
    rs.Index(QStringLiteral("CarClass"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        keys.push_back({rs.Fields(QStringLiteral("CarNumb")).text(),
                        rs.Fields(QStringLiteral("Class")).text()});
    // Seek keys as the screens build them: the class filled to 4 characters.
    for (Key& k : keys)
        store::PadField(k.cls, 4, true);
    return keys;
}

void seekCarClass(benchmark::State& state)
{
    auto db = store::EventDatabase::open(bench::demoEventFile(int(state.range(0))));
    store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    const std::vector<Key> keys = keysOf(rs);
    rs.Index(QStringLiteral("CarClass"));
    const QString eq = QStringLiteral("=");
    std::size_t i = 0;
    for (auto _ : state) {
        const Key& k = keys[i];
        rs.Seek(eq, k.carNumb, k.cls);
        benchmark::DoNotOptimize(rs.NoMatch());
        i = (i + 7919) % keys.size(); // all over the table, not one cached spot
    }
    if (rs.NoMatch())
        state.SkipWithError("a seek found nothing");
}

void walkBestPax(benchmark::State& state)
{
    auto db = store::EventDatabase::open(bench::demoEventFile(int(state.range(0))));
    store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    rs.Index(QStringLiteral("BestPax"));
    const QString bestPax = QStringLiteral("BestPax");
    const QString carNumb = QStringLiteral("CarNumb");
    std::int64_t rows = 0;
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            sum += rs.Fields(bestPax).time().ticks();
            benchmark::DoNotOptimize(rs.Fields(carNumb).text());
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(rows);
}

void editUpdate(benchmark::State& state)
{
    auto db = store::EventDatabase::open(bench::demoEventFile(int(state.range(0))));
    store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    const std::vector<Key> keys = keysOf(rs);
    rs.Index(QStringLiteral("CarClass"));
    const Key& k = keys[keys.size() / 2];
    rs.Seek(QStringLiteral("="), k.carNumb, k.cls);
    if (rs.NoMatch()) {
        state.SkipWithError("no row to edit");
        return;
    }
    const RunTime original = rs.Fields(QStringLiteral("R1")).time();
    std::int64_t n = 0;
    for (auto _ : state) {
        // A new best each time, so the row moves in the BestTime order.
        const RunTime t = RunTime::fromTicks(400000 + (n++ % 200000) * 10);
        rs.Edit();
        rs.Fields(QStringLiteral("R1")) = t;
        rs.Fields(QStringLiteral("BestTime")) = t;
        rs.Update();
    }
    rs.Edit();
    rs.Fields(QStringLiteral("R1")) = original;
    rs.Update();
}

// A car's places as an accepted run asks for them: in its class, in PAX and overall (the
// announcer's panel) and its current standing (the timing screen and the display's frame).
void placesOfOneCar(benchmark::State& state)
{
    store::OpenEventDatabase(bench::demoEventFile(int(state.range(0))));
    store::Recordset& rs = *store::rsEntries;
    std::vector<Key> keys = keysOf(rs);
    std::vector<std::pair<QString, QString>> bumps; // bump class and class group of each car
    rs.Index(QStringLiteral("CarClass"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        bumps.emplace_back(rs.Fields(QStringLiteral("Bump")).text(),
                           rs.Fields(QStringLiteral("ClassGroup")).text());
    std::size_t i = 0;
    for (auto _ : state) {
        const Key& k = keys[i];
        const auto& [bump, group] = bumps[i];
        const store::CommandScope oneCommand; // as a command asks: the file looked at once
        benchmark::DoNotOptimize(scoring::GetClassPosition(k.carNumb, bump));
        benchmark::DoNotOptimize(scoring::GetPaxPosition(k.carNumb, k.cls));
        benchmark::DoNotOptimize(scoring::GetOvlPosition(k.carNumb, k.cls));
        benchmark::DoNotOptimize(scoring::currentStanding(k.carNumb, bump, group).place);
        i = (i + 7919) % keys.size();
    }
    store::CloseEventDatabase();
}

// Another program wrote: the next positioning call loads every row again and builds the keys.
void reloadEntries(benchmark::State& state)
{
    const QString path = bench::demoEventFile(int(state.range(0)));
    auto db = store::EventDatabase::open(path);
    auto other = store::EventDatabase::open(path);
    store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    store::Recordset& writer = other->OpenRecordset(QStringLiteral("pax"));
    rs.Index(QStringLiteral("CarClass"));
    rs.MoveFirst();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writer.MoveFirst();
        writer.Edit();
        writer.Fields(QStringLiteral("CarCount")) = n++ % 100;
        writer.Update();
        state.ResumeTiming();
        rs.MoveFirst();
        benchmark::DoNotOptimize(rs.Eof());
    }
}

// Everything the timing screen's load asks of the store: the checks that can refuse the file
// (its header, its tables, PRAGMA quick_check), then every row into the cursors.
void openEventFile(benchmark::State& state)
{
    const QString path = bench::demoEventFile(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store::EventDatabase::open(path));
}

// The quick check alone, as the opening runs it (read-only, the file immutable).
void quickCheck(benchmark::State& state)
{
    const QString path = bench::demoEventFile(int(state.range(0)));
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &s, nullptr);
        if (sqlite3_step(s) != SQLITE_ROW ||
            qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") != 0)
            state.SkipWithError("the quick check found a fault");
        sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }
}

// The copy into the backups folder made as the timing screen opens the file (synced to disk).
void backupEventFile(benchmark::State& state)
{
    const QString path = bench::demoEventFile(int(state.range(0)));
    QDateTime when(QDate(2026, 1, 1), QTime(8, 0));
    for (auto _ : state) {
        store::backupEventFile(path, when);
        when = when.addSecs(1);
    }
    QDir(store::backupFolder(path)).removeRecursively();
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100)->Arg(1000)->Arg(10000);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv, [] {
        benchmark::RegisterBenchmark("Seek \"=\" on CarClass", seekCarClass)->Apply(sizes);
        benchmark::RegisterBenchmark("a full walk of BestPax", walkBestPax)
            ->Apply(sizes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("one Edit+Update", editUpdate)
            ->Apply(sizes)
            ->Arg(50000)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("the places of one car", placesOfOneCar)
            ->Apply(sizes)
            ->Arg(50000)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("reload after another program's write", reloadEntries)
            ->Apply(sizes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("open an event file", openEventFile)
            ->Apply(sizes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PRAGMA quick_check", quickCheck)
            ->Apply(sizes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("back up an event file", backupEventFile)
            ->Apply(sizes)
            ->Unit(benchmark::kMillisecond);
    });
}
