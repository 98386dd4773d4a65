#include "results/result_files.h"

#include "results/print_rules.h"
#include "results/result_row.h"
#include "results/web_page.h"
#include "results/whole_file.h"
#include "scoring/standings.h"
#include "store/event_handles.h"

#include <exception>

namespace results {

namespace {

void add(QString& file, const PrintLine& line)
{
    appendLines(file, line);
}

// A cone count in "#0" right-aligned in 2; 100 or more is written as it is.
QString alignedCones(int cones)
{
    static const QStringList kForms = [] {
        QStringList forms;
        for (int c = 0; c <= 99; ++c)
            forms << rightAligned(QString::number(c), 2);
        return forms;
    }();
    if (cones >= 0 && cones <= 99)
        return kForms[cones];
    return QString::number(cones);
}

// Columns of the run lines; "allruns.txt" and "overall.txt" share them, "pax.txt" has its
// driver one column later and everything after it shifted by one.
struct RunColumns
{
    int driver;
    int car;
    int firstRun; // R1; P1 is 8 further, each next run 12 further
    int best;
    int pax;
    int bump;         // 0: not written
    int paxClass;     // 0: not written
    int driverLength; // 0: the whole trimmed name
};

constexpr RunColumns kAllRuns{15, 34, 64, 135, 144, 0, 0, 18};
constexpr RunColumns kOverall{15, 34, 64, 135, 144, 154, 159, 0};
constexpr RunColumns kPaxList{16, 35, 65, 136, 145, 155, 160, 0};

PrintLine runLine(const ResultRow& r, const RunColumns& c, TimeForms& forms)
{
    PrintLine line;
    line.text(r.carNumb).tab(6).text(r.cls).tab(11).text(r.bump);
    line.tab(c.driver).text(c.driverLength > 0 ? r.driver.left(c.driverLength) : r.driver);
    line.tab(c.car).text(r.carDesc);
    for (std::size_t i = 0; i < r.runs.size(); ++i) {
        const int column = c.firstRun + 12 * int(i);
        line.tab(column).text(forms.aligned(r.runs[i], 7));
        line.tab(column + 8).text(alignedCones(r.cones[i]));
    }
    line.tab(c.best).text(forms.aligned(r.bestTime, 7));
    line.tab(c.pax).text(forms.aligned(r.bestPax, 7));
    if (c.bump > 0)
        line.tab(c.bump).text(r.bump);
    if (c.paxClass > 0)
        line.tab(c.paxClass).text(r.paxClass);
    return line;
}

PrintLine byClassLine(const ResultRow& r, TimeForms& forms)
{
    return PrintLine()
        .text(r.carNumb)
        .tab(6)
        .text(r.bump)
        .tab(11)
        .text(r.driver)
        .tab(30)
        .text(r.carDesc)
        .tab(60)
        .text(forms.aligned(r.bestTime, 8))
        .tab(70)
        .text(forms.aligned(r.bestPax, 8));
}

// Points by place within the bump class: 16, 12, 9, 6, 4, 3, 2, then 1.
int pointsFor(int place)
{
    static constexpr int kPoints[] = {16, 12, 9, 6, 4, 3, 2};
    return place >= 1 && place <= 7 ? kPoints[place - 1] : 1;
}

// A quoted field of the points file; a quote inside is doubled, so that a spreadsheet reads
// the value back as typed instead of ending the field there.
QString csvField(const QString& value)
{
    QString field;
    field.reserve(value.size() + 2);
    field += QLatin1Char('"');
    for (const QChar c : value) {
        if (c == QLatin1Char('"'))
            field += QLatin1Char('"');
        field += c;
    }
    field += QLatin1Char('"');
    return field;
}

PrintLine pointsLine(const ResultRow& r, int place)
{
    QString number = r.carNumb;
    while (number.startsWith(QLatin1Char(' ')))
        number.remove(0, 1);
    return PrintLine()
        .text(csvField(number))
        .text(QStringLiteral(","))
        .text(csvField(r.bump))
        .text(QStringLiteral(","))
        .text(csvField(r.driver))
        .text(QStringLiteral(","))
        .number(pointsFor(place));
}

// About 170 characters a line.
QString fileText(std::size_t rows)
{
    QString text;
    text.reserve(qsizetype(rows) * 180 + 400);
    return text;
}

QString runList(const QString& title, const std::vector<ResultRow>& rows, const RunColumns& columns,
                TimeForms& forms)
{
    QString file = fileText(rows.size());
    add(file, PrintLine(title));
    add(file, PrintLine::blank());
    for (const ResultRow& r : rows)
        add(file, runLine(r, columns, forms));
    return file;
}

} // namespace

QList<ResultFile> buildResultFiles(const ResultPageInfo& info, QStringList* classesNotFound)
{
    const QStringList missing = scoring::ClassCount();
    if (classesNotFound)
        *classesNotFound = missing;

    const std::vector<ResultRow> classPax = readResultRows(QStringLiteral("ClassPax"));
    if (classPax.empty())
        return {};
    const std::vector<ResultRow> bestTime = readResultRows(QStringLiteral("BestTime"));
    const std::vector<ResultRow> bestPax = readResultRows(QStringLiteral("BestPax"));

    TimeForms forms(qsizetype(classPax.size()));
    QString byClass = fileText(classPax.size());
    add(byClass, PrintLine(QStringLiteral("Results sorted by Class")));
    add(byClass, PrintLine::blank());
    add(byClass, PrintLine(QStringLiteral("Car/Class"))
                     .tab(14)
                     .text(QStringLiteral("Driver"))
                     .tab(33)
                     .text(QStringLiteral("Car"))
                     .tab(63)
                     .text(QStringLiteral("Best"))
                     .tab(74)
                     .text(QStringLiteral("Pax")));

    QString allRuns = fileText(classPax.size());
    add(allRuns, PrintLine(QStringLiteral("Raw Times sorted by Class")));
    add(allRuns, PrintLine::blank());
    PrintLine heading(QStringLiteral("Car/Class"));
    heading.tab(11).text(QStringLiteral("Bump")).tab(16).text(QStringLiteral("Driver"));
    heading.tab(34).text(QStringLiteral("Car Desc"));
    for (int run = 1; run <= store::kRunCount; ++run)
        heading.tab(67 + 12 * (run - 1)).text(QStringLiteral("Run %1").arg(run));
    heading.tab(137).text(QStringLiteral("Best")).tab(146).text(QStringLiteral("Pax"));
    add(allRuns, heading);

    QString points;
    QString group = classPax.front().bump;
    int place = 0;
    for (const ResultRow& r : classPax) {
        if (r.bump != group) {
            add(byClass, PrintLine::blank());
            add(allRuns, PrintLine::blank());
            group = r.bump;
            place = 1;
        } else {
            ++place;
        }
        add(byClass, byClassLine(r, forms));
        add(allRuns, runLine(r, kAllRuns, forms));
        add(points, pointsLine(r, place));
    }

    const QString overall =
        runList(QStringLiteral("Sorted by Best Time"), bestTime, kOverall, forms);
    const QString pax = runList(QStringLiteral("Sorted by PAX Time"), bestPax, kPaxList, forms);

    return {
        {QStringLiteral("byclass.txt"), encodeFile(byClass)},
        {QStringLiteral("allruns.txt"), encodeFile(allRuns)},
        {QStringLiteral("pax.txt"), encodeFile(pax)},
        {QStringLiteral("overall.txt"), encodeFile(overall)},
        {QStringLiteral("points.csv"), encodeFile(points)},
        {QStringLiteral("byclass.htm"), webPage(info, classPax, bestPax, bestTime, forms)},
    };
}

ResultFilesOutcome writeResultFiles(const QString& prefix, const ResultPageInfo& info)
{
    ResultFilesOutcome outcome;
    QList<ResultFile> files;
    try {
        files = buildResultFiles(info, &outcome.classesNotFound);
    } catch (const std::exception& e) {
        outcome.error =
            QStringLiteral("Cannot read the results: %1").arg(QString::fromUtf8(e.what()));
        return outcome;
    }
    if (files.isEmpty())
        return outcome;

    for (const ResultFile& f : files) {
        const QString path = prefix + f.name;
        // A full disk or a pulled drive leaves the previous file as it was.
        if (const QString reason = writeWholeFile(path, f.bytes); !reason.isEmpty()) {
            outcome.error = QStringLiteral("Cannot write \"%1\": %2").arg(path, reason);
            return outcome;
        }
        ++outcome.files;
    }
    outcome.written = true;
    return outcome;
}

} // namespace results
