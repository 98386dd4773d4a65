// Import Entries on the registration screen with entry files of 200 and 2,000 cars: each record
// typed into the form, its exit steps, the form check, the duplicate check, the row committed
// to disk and the entry list reloaded, as the operator's Add does. The screen runs with
// scripted message boxes and file dialog, so nothing is shown.
#include "bench_events.h"
#include "bench_main.h"
#include "registration/frmEntry.h"
#include "store/event_file.h"
#include "store/pax_csv.h"
#include "support/screen_harness.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char** argv)
{
    return bench::runScreenBenchmarks(argc, argv, [] {
        benchmark::RegisterBenchmark("Import entries", importEntries)
            ->Arg(200)
            ->Arg(2000)
            ->Unit(benchmark::kMillisecond);
    });
}
