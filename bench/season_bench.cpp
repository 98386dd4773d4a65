// The season championship over 20 events of 300 drivers each, from event files: the whole
// computation (the season file, every event read through the store, the matching and the
// standings) with its four outputs (season.txt, season.htm, season.csv written, and the
// printed report as a PDF), against the floor: the 20 files' Entries rows read with bare
// SQLite. The closing note compares the two.
#include "bench_events.h"
#include "bench_main.h"
#include "results/print_document.h"
#include "results/printer_qt.h"
#include "season/season_file.h"
#include "season/season_outputs.h"
#include "season/season_standings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int kEvents = 20;
constexpr int kDrivers = 300;

// A season's events: the club's 300 drivers at every event, each event's times its own (the
// demo event of one seed, its best times moved by up to 3 s per car and event).
void clubEvent(const QString& path, int event)
{
    tools::DemoOptions options;
    options.entries = kDrivers;
    options.runs = 3;
    options.seed = 2027;
    tools::demoEventFile(path, store::readPaxCsv(store::defaultPaxCsv()), options, true);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray sql = QStringLiteral("UPDATE Entries SET BestTime = BestTime + "
                                          "((rowid * %1 * 7919) %% 3000) / 1000.0, BestPax = "
                                          "BestPax + ((rowid * %1 * 7919) %% 3000) / 1250.0 "
                                          "WHERE BestTime < 999")
                               .arg(event)
                               .toUtf8();
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Demo events of a seed each: 300 drivers, most of them at one event only (the worst case
// for the matching and for the length of the outputs).
void strangersEvent(const QString& path, int event)
{
    tools::DemoOptions options;
    options.entries = kDrivers;
    options.runs = 3;
    options.seed = std::uint64_t(event);
    tools::demoEventFile(path, store::readPaxCsv(store::defaultPaxCsv()), options, true);
}

// The season folder of one kind and its season file.
QString makeSeason(const QString& kind, void (*makeEvent)(const QString&, int))
{
    {
        const QDir dir(bench::workDir().filePath(kind));
        QDir().mkpath(dir.path());
        QString text = QStringLiteral("[season]\nname = Bench Season\n[events]\n");
        for (int e = 1; e <= kEvents; ++e) {
            const QString name = QStringLiteral("round%1.db").arg(e);
            makeEvent(dir.filePath(name), e);
            text += QStringLiteral("event = 2027-%1-%2 | %3\n")
                        .arg(1 + (e - 1) / 2, 2, 10, QLatin1Char('0'))
                        .arg(e % 2 ? 1 : 15, 2, 10, QLatin1Char('0'))
                        .arg(name);
        }
        text += QStringLiteral("[rules]\npax points = percent\ncount = drops 4 2\nqualify = 5\n");
        const QString file = dir.filePath(QStringLiteral("season.ini"));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
        return file;
    }
}

const QString& seasonFile()
{
    static const QString path = makeSeason(QStringLiteral("club"), clubEvent);
    return path;
}

const QString& strangersSeasonFile()
{
    static const QString path = makeSeason(QStringLiteral("strangers"), strangersEvent);
    return path;
}

double gSeasonMs = 0;
double gStandingsMs = 0;
double gFloorMs = 0;

void seasonAndOutputs(benchmark::State& state)
{
    const bool strangers = state.range(0) == 1;
    const QString file = strangers ? strangersSeasonFile() : seasonFile();
    const QString out = bench::workDir().filePath(QStringLiteral("season-out"));
    QDir().mkpath(out);
    qputenv("VANTOR_PDF_DIR", QFile::encodeName(out));
    results::QtPrinter printer(results::QtPrinter::Output::PdfOnly);
    qint64 lines = 0;
    QElapsedTimer clock;
    double total = 0;
    for (auto _ : state) {
        clock.start();
        const season::SeasonStandings s = season::computeStandings(season::readSeasonFile(file));
        if (const QString problem =
                season::writeStandingsFiles(s, out, QDateTime::currentDateTime());
            !problem.isEmpty()) {
            state.SkipWithError(problem.toStdString().c_str());
            break;
        }
        const QList<results::ReportLine> report = season::standingsLines(s);
        const QStringList failures =
            results::printDocument(printer, season::standingsPrintSetup(), report);
        if (!failures.isEmpty()) {
            state.SkipWithError(failures.first().toStdString().c_str());
            break;
        }
        total += double(clock.nsecsElapsed()) / 1e6;
        lines = report.size();
        state.PauseTiming();
        QFile::remove(printer.lastDocumentPath());
        state.ResumeTiming();
    }
    if (!strangers)
        gSeasonMs = total / double(state.iterations());
    state.counters["report lines"] = double(lines);
    state.counters["pages"] = printer.lastDocumentPageCount();
}

// The standings alone: the season file, the 20 events read through the store, the matching.
void standingsOnly(benchmark::State& state)
{
    const QString file = seasonFile();
    QElapsedTimer clock;
    double total = 0;
    std::size_t lookAlikes = 0;
    for (auto _ : state) {
        clock.start();
        const season::SeasonStandings s = season::computeStandings(season::readSeasonFile(file));
        total += double(clock.nsecsElapsed()) / 1e6;
        lookAlikes = s.lookAlikes.size();
    }
    gStandingsMs = total / double(state.iterations());
    state.counters["look-alikes"] = double(lookAlikes);
}

// The floor: every Entries row of the 20 files, the columns the season needs, bare SQLite.
void bareSqliteFloor(benchmark::State& state)
{
    seasonFile();
    const QDir dir(bench::workDir().filePath(QStringLiteral("club")));
    QElapsedTimer clock;
    double total = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        clock.start();
        rows = 0;
        for (int e = 1; e <= kEvents; ++e) {
            sqlite3* db = nullptr;
            const QByteArray path =
                QFile::encodeName(dir.filePath(QStringLiteral("round%1.db").arg(e)));
            if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
                SQLITE_OK) {
                state.SkipWithError("cannot open an event file");
                sqlite3_close(db);
                return;
            }
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                db, "SELECT CarNumb, Class, Bump, Driver, BestTime, BestPax FROM Entries", -1, &st,
                nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text(st, 3));
                benchmark::DoNotOptimize(sqlite3_column_double(st, 5));
                ++rows;
            }
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        total += double(clock.nsecsElapsed()) / 1e6;
    }
    gFloorMs = total / double(state.iterations());
    state.counters["rows"] = double(rows);
}

} // namespace

int main(int argc, char** argv)
{
    // The PDF device lays text out with the font database, which needs a GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(
        argc, argv,
        [] {
            benchmark::RegisterBenchmark("Season: 20 events x 300, standings and four outputs",
                                         seasonAndOutputs)
                ->Arg(0)
                ->Unit(benchmark::kMillisecond);
            // The same drivers seldom twice: some 5,000 lines, a report of about 100 pages.
            benchmark::RegisterBenchmark("Season of strangers: 20 x 300, four outputs",
                                         seasonAndOutputs)
                ->Arg(1)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("Season: 20 events x 300, standings only", standingsOnly)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("Floor: 20 files' Entries rows, bare SQLite",
                                         bareSqliteFloor)
                ->Unit(benchmark::kMillisecond);
        },
        [] {
            if (gFloorMs > 0 && gSeasonMs > 0)
                std::printf("\nThe season with its four outputs took %.1f ms (target: under "
                            "1000 ms), the standings alone %.1f ms; the floor, the Entries rows "
                            "of the 20 files with bare SQLite, %.1f ms (%.1fx).\n",
                            gSeasonMs, gStandingsMs, gFloorMs, gSeasonMs / gFloorMs);
        });
}
