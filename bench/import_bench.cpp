// Import Entries on the registration screen with entry files of 200 and 2,000 cars: each record
// typed into the form, its exit steps, the form check, the duplicate check, the row committed
// to disk and the entry list reloaded, as the operator's Add does. The screen runs with
// scripted message boxes and file dialog, so nothing is shown.
//
// Beside it, in the same run, its floor: the rows that import stores, every column as it stored
// them, inserted into a new event file in one transaction with their journal rows (one disk
// sync), as no import can do with less.
#include "bench_events.h"
#include "bench_main.h"
#include "registration/frmEntry.h"
#include "store/event_database.h"
#include "store/event_file.h"
#include "store/event_handles.h"
#include "store/pax_csv.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "support/screen_harness.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <optional>
#include <vector>

namespace {

// An entry file of `cars` distinct cars over the shipped classes, some with a suffix, names
// quoted with a comma in them, as downloaded entries come.
QString entryFile(int cars)
{
    const QString path = bench::workDir().filePath(QStringLiteral("entries-%1.csv").arg(cars));
    if (QFile::exists(path))
        return path;
    // The classes of cars; the categories NOV, LAD and Z are no class to enter a car in.
    QStringList classes;
    for (const store::PaxRow& row : store::readPaxCsv(store::defaultPaxCsv())) {
        if (row.className != u"NOV" && row.className != u"LAD" && row.className != u"Z")
            classes << row.className;
    }
    const char* const suffixes[] = {"", "", "", "l", "n"};
    QByteArray text = "\"Driver\",\"Car #\",\"Class\",\"Car\"\r\n";
    for (int i = 0; i < cars; ++i) {
        const QString cls =
            classes[(i * 7) % classes.size()].toLower() + QLatin1String(suffixes[i % 5]);
        text += QStringLiteral("\"Driver%1, Pat\",%2,%3,Car model %4\r\n")
                    .arg(i)
                    .arg(1 + (i * 7919) % 9999)
                    .arg(cls)
                    .arg(i % 97)
                    .toUtf8();
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {};
    return path;
}

void importEntries(benchmark::State& state)
{
    const int cars = int(state.range(0));
    const QString csv = entryFile(cars);
    const std::vector<store::PaxRow> classes = store::readPaxCsv(store::defaultPaxCsv());
    const QString added = QStringLiteral("Read %1 records of entries-%1.csv: %1 entries added, 0 "
                                         "not stored")
                              .arg(cars);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testkit::ScreenHarness h;
        const QString path = h.folder() + QStringLiteral("/event-%1.db").arg(++round);
        store::newEventFile(path, classes, false);
        h.useEventFile(path);
        auto& screen = h.open<registration::frmEntry>();
        h.dialogs().queueFile(csv);
        state.ResumeTiming();

        screen.cmdImport->click();

        state.PauseTiming();
        const auto& messages = h.dialogs().messages();
        const bool right = messages.size() == 1 && messages.front().text == added &&
                           screen.lstCurrentEntries->count() == cars;
        const std::string what =
            messages.isEmpty() ? "no message" : messages.front().text.toStdString();
        h.closeScreens();
        if (!right) {
            state.SkipWithError(what.c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cars);
}

// One stored row: each column's text, or none for NULL.
using StoredRow = std::vector<std::optional<QString>>;

// The rows the import of `cars` stores, read back from an event file it filled once.
const std::vector<StoredRow>& importedRows(int cars, QString* why)
{
    static std::map<int, std::vector<StoredRow>> made;
    if (auto it = made.find(cars); it != made.end())
        return it->second;
    std::vector<StoredRow>& rows = made[cars];
    testkit::ScreenHarness h;
    const QString path = h.folder() + QStringLiteral("/imported.db");
    store::newEventFile(path, store::readPaxCsv(store::defaultPaxCsv()), false);
    h.useEventFile(path);
    auto& screen = h.open<registration::frmEntry>();
    h.dialogs().queueFile(entryFile(cars));
    screen.cmdImport->click();
    h.closeScreens();
    auto db = store::EventDatabase::open(path);
    store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    const store::TableDef& table = store::eventTable(u"Entries");
    rs.Index(QString());
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        StoredRow row;
        for (const store::ColumnDef& c : table.columns) {
            const store::Field f = rs.Fields(c.name);
            row.push_back(f.isNull() ? std::nullopt : std::optional<QString>(f.text()));
        }
        rows.push_back(std::move(row));
    }
    if (int(rows.size()) != cars)
        *why = QStringLiteral("the import stored %1 of %2 cars").arg(rows.size()).arg(cars);
    return rows;
}

void insertInOneTransaction(benchmark::State& state)
{
    const int cars = int(state.range(0));
    QString why;
    const std::vector<StoredRow>& rows = importedRows(cars, &why);
    if (!why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const std::vector<store::PaxRow> classes = store::readPaxCsv(store::defaultPaxCsv());
    const store::TableDef& table = store::eventTable(u"Entries");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("event-%1.db").arg(++round));
        store::newEventFile(path, classes, false);
        auto db = store::EventDatabase::open(path);
        store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
        state.ResumeTiming();

        // Each Update writes its journal row beside the row; the commit is the one sync.
        db->beginBulk();
        for (const StoredRow& row : rows) {
            rs.AddNew();
            for (std::size_t c = 0; c < row.size(); ++c) {
                store::Field f = rs.Fields(table.columns[c].name);
                if (row[c])
                    f = *row[c];
                else
                    f.setNull();
            }
            rs.Update();
        }
        db->commitBulk();

        state.PauseTiming();
        if (rs.RecordCount() != cars) {
            state.SkipWithError("the rows were not all stored");
            break;
        }
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cars);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runScreenBenchmarks(argc, argv, [] {
        benchmark::RegisterBenchmark("Import entries", importEntries)
            ->Arg(200)
            ->Arg(2000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Insert the same rows in one transaction, journal rows "
                                     "included",
                                     insertInOneTransaction)
            ->Arg(200)
            ->Arg(2000)
            ->Unit(benchmark::kMillisecond);
    });
}
