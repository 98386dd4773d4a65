#pragma once

#include "store/run_time.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <vector>

namespace store {

// One class of the pax table as the class list file gives it.
struct PaxRow
{
    QString className;  // upper case, 1 to 4 characters
    store::RunTime pax; // PAX factor
    QString group;      // one upper-case letter
    QString description;
};

// Reads a class list: a header line "Class,pax,ClassGroup,Description", then one class a line.
// Fields are comma-separated and may be quoted ("..." with "" for a quote). Throws FileError
// naming the file and line on anything it cannot take: a missing or different header, a wrong
// field count, a class that is empty, longer than 4 characters or holds blanks, a factor that
// is not a number between 0 and 10, a group that is not one letter, a class given twice, a
// description that holds a control character (a NUL, a line break). A file that is no regular
// file, or larger than store::kTextFileLimit, is refused before it is read.
std::vector<PaxRow> readPaxCsv(const QString& path);
// The same on text already read; `sourceName` names it in the messages.
std::vector<PaxRow> parsePaxCsv(QStringView text, const QString& sourceName);
// The same on the bytes of a file, which must be UTF-8, or UTF-16 or UTF-32 with its byte-order
// mark.
std::vector<PaxRow> parsePaxCsvBytes(const QByteArray& bytes, const QString& sourceName);

// The class list shipped with the program: the installed copy beside the executable
// (../share/vantor-scoring/, /usr/share/vantor-scoring/ for /usr/bin) when it is there, else the
// source tree's data/pax_classes.csv (a program run from the build tree). Returns the first
// candidate when neither exists, so the error names a path.
QString defaultPaxCsv();

} // namespace store
