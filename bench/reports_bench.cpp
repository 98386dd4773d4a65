// Benchmarks of the printed reports: By Class from the event file to a PDF document, on demo
// events of 100, 1,000 and 10,000 entries with three runs each.
#include "bench_events.h"
#include "results/printer_qt.h"
#include "results/reports.h"
#include "store/event_handles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

namespace {

// The PDF device lays text out with the font database, which needs a GUI application. The
// benchmark main is the library's, so one is made on first use.
void ensureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "results_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

void byClassToPdf(benchmark::State& state)
{
    ensureGuiApplication();
    const QString path = bench::demoEventFile(int(state.range(0)));
    store::OpenEventDatabase(path);
    const QString pdfFolder =
        bench::workDir().filePath(QStringLiteral("pdf-%1").arg(state.range(0)));
    QDir().mkpath(pdfFolder);
    qputenv("VANTOR_PDF_DIR", QFile::encodeName(pdfFolder));

    const results::ReportHeader header{QStringLiteral("Demo Event"), QStringLiteral("Lot A"),
                                       QDateTime::currentDateTime()};
    results::QtPrinter printer(results::QtPrinter::Output::PdfOnly);
    qint64 lines = 0;
    int pages = 0;
    for (auto _ : state) {
        const results::ReportDocument document =
            results::buildReport(results::Report::ByClass, header);
        const QStringList failures = results::printReport(printer, document);
        if (!failures.isEmpty()) {
            state.SkipWithError(failures.first().toStdString().c_str());
            break;
        }
        lines += document.lines.size();
        pages = printer.lastDocumentPageCount();
        state.PauseTiming();
        QFile::remove(printer.lastDocumentPath());
        state.ResumeTiming();
    }
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kAvgIterations);
    state.counters["pages"] = pages;
    store::CloseEventDatabase();
}

// The lines alone (car count refresh and the walks), without the printer.
void byClassLines(benchmark::State& state)
{
    store::OpenEventDatabase(bench::demoEventFile(int(state.range(0))));
    const results::ReportHeader header{QStringLiteral("Demo Event"), QStringLiteral("Lot A"),
                                       QDateTime::currentDateTime()};
    for (auto _ : state)
        benchmark::DoNotOptimize(results::buildReport(results::Report::ByClass, header));
    store::CloseEventDatabase();
}

BENCHMARK(byClassLines)
    ->Name("By Class lines only")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(byClassToPdf)
    ->Name("By Class to PDF")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

} // namespace
