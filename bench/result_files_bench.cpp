// Benchmarks of "Write to File": the six result files from the event file to disk, on demo
// events of 1,000, 10,000 and 50,000 entries with three runs each.
//
// Beside it, in the same run, its floor: the same rows walked by SQLite in each order the files
// use (class, best time, PAX time), every column the files show read, and the six files' bytes
// written, each under a temporary name, synced once and renamed into place. Write to File can
// only come near it by building the files in less time than SQLite takes to hand over the rows.
#include "bench_events.h"
#include "results/result_files.h"
#include "store/event_handles.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const results::ResultPageInfo kInfo{QStringLiteral("Benchmark Event"),
                                    QStringLiteral("Benchmark Lot"),
                                    QDateTime(QDate(2024, 5, 18), QTime(10, 30))};

void writeResultFiles(benchmark::State& state)
{
    const int entries = int(state.range(0));
    store::OpenEventDatabase(bench::demoEventFile(int(state.range(0))));
    const QString out = bench::workDir().filePath(QStringLiteral("out-%1/").arg(entries));
    QDir().mkpath(out);
    for (auto _ : state) {
        const results::ResultFilesOutcome outcome = results::writeResultFiles(out, kInfo);
        if (!outcome.written) {
            state.SkipWithError(outcome.error.toStdString().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * entries);
    store::CloseEventDatabase();
}

// The same without the disk: the six files built in memory, to tell the building from the
// writing.
void buildResultFiles(benchmark::State& state)
{
    store::OpenEventDatabase(bench::demoEventFile(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(results::buildResultFiles(kInfo));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    store::CloseEventDatabase();
}

// One file as the floor writes it: a new file beside it, its bytes, one sync, then the rename.
bool writeSynced(const QByteArray& path, const QByteArray& bytes)
{
    const QByteArray part = path + ".part";
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ::fdatasync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && std::rename(part.constData(), path.constData()) == 0;
}

void resultFilesFloor(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QString event = bench::demoEventFile(entries);
    // The bytes are those Write to File writes, made once beforehand.
    store::OpenEventDatabase(event);
    const QList<results::ResultFile> files = results::buildResultFiles(kInfo);
    store::CloseEventDatabase();
    const QString out = bench::workDir().filePath(QStringLiteral("floor-%1/").arg(entries));
    QDir().mkpath(out);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(event).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("cannot open the demo event");
        sqlite3_close(db);
        return;
    }
    QByteArray columns = "CarNumb, Class, Bump, PaxClass, Driver, CarDesc, BestTime, BestPax";
    for (std::size_t i = 0; i < store::kRunCount; ++i)
        columns += QByteArray(", ") + store::kTimeColumns[i] + ", " + store::kConeColumns[i];
    std::vector<sqlite3_stmt*> walks;
    // The orders of the file's indexes (their text keys folded as the store folds them).
    const std::pair<const char*, const char*> orders[] = {
        {"ClassPax", "upper(rtrim(ClassGroup)), upper(rtrim(Bump)), BestPax"},
        {"BestTime", "BestTime"},
        {"BestPax", "BestPax"},
    };
    for (const auto& [index, order] : orders) {
        const QByteArray sql =
            "SELECT " + columns + " FROM Entries INDEXED BY " + index + " ORDER BY " + order;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
        walks.push_back(s);
    }
    constexpr int kTexts = 6;
    const int ncols = kTexts + 2 + 2 * int(store::kRunCount);
    std::int64_t read = 0;
    for (auto _ : state) {
        for (sqlite3_stmt* s : walks) {
            sqlite3_reset(s);
            while (sqlite3_step(s) == SQLITE_ROW) {
                for (int c = 0; c < kTexts; ++c) {
                    benchmark::DoNotOptimize(sqlite3_column_text(s, c));
                    read += sqlite3_column_bytes(s, c);
                }
                for (int c = kTexts; c < ncols; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_double(s, c));
            }
        }
        for (const results::ResultFile& f : files)
            if (!writeSynced(QFile::encodeName(out + f.name), f.bytes)) {
                state.SkipWithError("a file could not be written");
                break;
            }
    }
    // Walked in index order, as the program's orders are kept: SQLite sorted nothing.
    for (sqlite3_stmt* s : walks) {
        if (sqlite3_stmt_status(s, SQLITE_STMTSTATUS_SORT, 0) != 0)
            state.SkipWithError("SQLite sorted the rows instead of walking an index");
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    qint64 bytes = 0;
    for (const results::ResultFile& f : files)
        bytes += f.bytes.size();
    state.counters["file_MB"] = double(bytes) / double(1 << 20);
    state.SetItemsProcessed(state.iterations() * entries);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(writeResultFiles)->Apply(sizes);
BENCHMARK(resultFilesFloor)->Apply(sizes);
BENCHMARK(buildResultFiles)->Apply(sizes);

} // namespace
