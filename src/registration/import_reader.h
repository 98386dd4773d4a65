#pragma once

#include "store/text_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace registration {

// The reader of entry files (downloaded entries, AMB ChronX format): text fields separated by
// commas and line ends. A field may be enclosed in double quotes; a quoted field keeps its
// commas and blanks, "" inside it is one quote, and what follows the closing quote up to the
// comma is added to it. Blanks before a field are skipped, and so are blanks that end an unquoted
// field. Every field is text; nothing is read as a number.
//
// Each line is one record. The file's format puts four fields on each, and a line with more or
// fewer is kept apart as a whole instead of pushing its extra fields into the next record (which
// would store drivers as cars and cars as classes for the rest of the file). So a quote that is
// not closed ends at its line end, too.

// The fields of an entry record, in the order of the file.
enum class ImportField { Driver, CarNumber, Class, CarDescription };
constexpr qsizetype kImportFields = 4;
// A field as messages and the column mapping file name it: "driver", "car number", "class",
// "car".
QString importFieldName(ImportField f);

// One line of an entry file and its fields.
struct ImportLine
{
    int number = 0; // the line in the file, from 1
    QStringList fields;

    // A field of an entry record (isEntryRecord).
    const QString& field(ImportField f) const { return fields[qsizetype(f)]; }
};

// The bytes of the entry file (or export) at `path`, as store::readTextFile reads them: a file
// that is no regular file, or larger than store::kTextFileLimit, is refused before it is read.
store::TextFile readImportFile(const QString& path);

// The text of an entry file: UTF-16 or UTF-32 when the bytes start with its byte-order mark (a
// spreadsheet's "Unicode text"); else UTF-8 when they are valid UTF-8 (a byte-order mark
// dropped); else Windows-1252, the Latin-1 of Windows, whose printable characters at 0x80 to 0x9F
// (the ’ of O’Brien, the €) are control characters in Latin-1 itself. Exports come in any of
// them; any bytes give some text.
QString importFileText(const QByteArray& bytes);

// The lines of the text that hold anything but blanks, each with its fields, in file order.
// A line end is CR LF, LF or CR.
std::vector<ImportLine> readImportLines(QStringView text);

// The records of an entry file: its lines after the first one, which names the columns.
std::vector<ImportLine> readImportRecords(const QByteArray& bytes);

// Whether a line holds the four fields of an entry.
inline bool isEntryRecord(const ImportLine& line)
{
    return line.fields.size() == kImportFields;
}

// Why a line is not an entry record: "5 fields; an entry has 4 (driver, car number, class,
// car)". The message the import shows as it skips the line, and its title.
QString wrongFieldCountReason(const ImportLine& line);
QString wrongFieldCountMessage(const ImportLine& line);
// The message for a line skipped for `reason`: "Line 8 of the file has " and the reason.
QString skippedLineMessage(const ImportLine& line, const QString& reason);
QString wrongFieldCountTitle();

} // namespace registration
