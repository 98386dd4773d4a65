#pragma once

#include "results/result_files.h"
#include "results/result_row.h"
#include "store/run_time.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace results {

class PrintLine;

// The forms of the times the files write, each made once per write: the same times recur in
// every order and file, and making a form is most of the cost of a line.
class TimeForms
{
public:
    // `rows`: the number of entries, to size the tables once.
    explicit TimeForms(qsizetype rows = 0);

    // "##0.000".
    const QString& plain(store::RunTime time);
    // "##0.000" right-aligned in `width` (1 to 8); a wider time (1000 s or more) is written as
    // it is, unaligned, rather than failing the line.
    const QString& aligned(store::RunTime time, int width);

private:
    std::array<QHash<qint64, QString>, 9> forms_; // by width; 0: plain
};

// Appends the physical lines of `line` to `file`, each ended by CR LF.
void appendLines(QString& file, const PrintLine& line);

// A file's text as bytes: one byte per character in Latin-1 (a character outside it becomes "?").
QByteArray encodeFile(const QString& file);

// What a class heading row shows and what the trophy marks of its cars count against: the row
// of the bump class (trimmed) in the class table (store::rsPax, index "class").
struct ClassInfo
{
    QString description;
    store::RunTime factor;
    int carCount = 0;   // as stored
    bool found = false; // the class has a row in the class table
};
ClassInfo classInfo(const QString& bump);

// The web page "byclass.htm": the class table over `classPax`, the PAX table over `bestPax` and
// the best-time table over `bestTime` (the same rows in those three orders, none empty). The
// class heading rows read their description, factor and car count from the class table
// (store::rsPax, index "class"). A bump class without a class row shows an empty description,
// the factor "0.000" and counts as a class of 0 cars, so its rows carry no trophy mark.
// `carCounts` (scoring::BumpCounts), when given, takes the place of the stored car counts, for
// a reader that may not refresh them in the file.
QByteArray webPage(const ResultPageInfo& info, const std::vector<ResultRow>& classPax,
                   const std::vector<ResultRow>& bestPax, const std::vector<ResultRow>& bestTime,
                   TimeForms& forms,
                   const std::vector<std::pair<QString, int>>* carCounts = nullptr);

} // namespace results
