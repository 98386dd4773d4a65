#pragma once

#include "results/result_files.h"
#include "results/result_row.h"
#include "store/run_time.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace results {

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

// A file's text as bytes: one byte per character in Latin-1 (a character outside it becomes "?").
QByteArray encodeFile(const QString& file);

// The web page "byclass.htm": the class table over `classPax`, the PAX table over `bestPax` and
// the best-time table over `bestTime` (the same rows in those three orders, none empty). The
// class heading rows read their description, factor and car count from the class table
// (store::rsPax, index "class"). A bump class without a class row shows an empty description,
// the factor "0.000" and counts as a class of 0 cars, so its rows carry no trophy mark.
// `carCounts` (scoring::BumpCounts), when given, takes the place of the stored car counts, for
// a reader that may not refresh them in the file.
QByteArray webPage(const ResultPageInfo& info, const std::vector<ResultRow>& classPax,
                   const std::vector<ResultRow>& bestPax, const std::vector<ResultRow>& bestTime,
                   const std::vector<std::pair<QString, int>>* carCounts = nullptr);

} // namespace results
