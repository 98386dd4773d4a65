/*
 * Lays out an accepted run, an arriving time and the event's best times as lines of text for a
 * paper log; nothing is sent from here. Spacer lines hold one or two blanks, never an empty
 * string. The top-ten text is read through the caller's own cursor, whose order and row change on
 * the way, so a caller that needs its place must keep it.
 */
#include "timing/log_printer.h"

#include "store/recordset.h"
#include "store/text_rules.h"

namespace timing {

namespace {

using store::trimBlanks;

const QString kBlank = QStringLiteral(" ");
const QString kTwoBlanks = QStringLiteral("  ");

void addRepeated(QStringList& lines, int count, const QString& line)
{
    for (int i = 0; i < count; ++i)
        lines.append(line);
}

// One list in the order of `index`: up to ten rows, place, car, class and the time of
// `timeColumn`. A value wider than its column widens the line rather than losing digits.
void addList(QStringList& lines, store::Recordset& entries, const QString& index,
             const char* timeColumn)
{
    entries.Index(index);
    entries.MoveFirst();
    // The field handles are taken once and give the current row's values, so MoveNext() alone
    // brings the next car.
    store::Field carNumb = entries.Fields("CarNumb");
    store::Field cls = entries.Fields("Class");
    store::Field time = entries.Fields(timeColumn);
    for (int place = 1; place <= 10 && !entries.Eof(); ++place) {
        // Widths 3, 4, 5 and 8 with three blanks make 23 columns: the place ends in column 3, the
        // car number in column 8, the class starts in column 10 and the time ends in column 23.
        lines.append(QString::number(place).rightJustified(3) + kBlank +
                     trimBlanks(carNumb.text()).rightJustified(4) + kBlank +
                     trimBlanks(cls.text()).leftJustified(5) + kBlank +
                     time.time().format3().rightJustified(8));
        entries.MoveNext();
    }
}

} // namespace

QStringList runBlockLines(const RunBlockText& run, int runNumber)
{
    QStringList lines;
    // "12 SS" is padded to ten characters, so the driver starts in column 11, right above the car
    // text of the next line.
    lines.append((trimBlanks(run.carNumb) + kBlank + trimBlanks(run.cls)).leftJustified(10) +
                 trimBlanks(run.driver));
    lines.append(QString(10, QLatin1Char(' ')) + trimBlanks(run.car));
    lines.append(QStringLiteral("Run ") + QString::number(runNumber) + QStringLiteral("= ") +
                 run.time + QStringLiteral("  +") + trimBlanks(run.cones));
    lines.append(QStringLiteral("Best: ") + trimBlanks(run.best) + QStringLiteral("   BestPax: ") +
                 trimBlanks(run.bestPax));
    lines.append(QStringLiteral("Position in class:  ") + trimBlanks(run.position));
    lines.append(kBlank);
    lines.append(QStringLiteral("Times/Positions are unofficial"));
    lines.append(kBlank);
    lines.append(QString(38, QLatin1Char('=')));
    addRepeated(lines, 6, kBlank);
    return lines;
}

QStringList timeInLines(const QString& time)
{
    QStringList lines{QStringLiteral("  Time in:  ") + time};
    addRepeated(lines, 3, kBlank);
    return lines;
}

QStringList topTenLines(store::Recordset& entries)
{
    entries.Index(QStringLiteral("BestTime"));
    entries.MoveFirst();
    // Tested before any heading is added, so an event without entries gives no lines at all.
    if (entries.Eof())
        return {};
    QStringList lines;
    addRepeated(lines, 3, kTwoBlanks);
    lines.append(QStringLiteral("Top 10 Drivers by Raw Time"));
    lines.append(kTwoBlanks);
    lines.append(QStringLiteral("Pos   Car/Class   Best"));
    addList(lines, entries, QStringLiteral("BestTime"), "BestTime");
    addRepeated(lines, 2, kTwoBlanks);
    lines.append(QStringLiteral("Top 10 Drivers by Pax"));
    lines.append(kTwoBlanks);
    lines.append(QStringLiteral("Pos Car/Class   Pax"));
    addList(lines, entries, QStringLiteral("BestPax"), "BestPax");
    addRepeated(lines, 4, kTwoBlanks);
    return lines;
}

} // namespace timing
