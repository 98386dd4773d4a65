#pragma once

#include "registration/entry_import.h"
#include "registration/import_reader.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace registration {

// An online-registration export: a file of the same text fields as an entry file, whose first
// line names its columns, often many (email, phone, paid, ...), with the driver's first and last
// name apart and the car's year, make and model apart. A column mapping file says which columns
// make the four fields of an entry:
//
//   # The club's online registration
//   driver = First Name + Last Name
//   car number = Number
//   class = Class
//   car = Year + Make + Model
//
// One line for each field (driver, car number, class, car), in any order: the field, "=", and
// its columns separated by "+". Driver and car take one column or more, their values joined with
// one blank (an empty one left out); car number and class take one column each. Blank lines and
// lines starting with "#" are ignored. Field and column names match without regard to case and
// blanks: "first name", "FirstName" and "FIRST  NAME" are one column.
//
// Every line after the first is then one record, each with as many fields as the first line
// names; its fields go through the same record loop as those of an entry file.

// The mapping file the registration screen reads, in the folder of the event file.
inline QString columnMapFileName()
{
    return QStringLiteral("import-columns.txt");
}
// The mapping file beside the event file at `eventPath`.
QString columnMapBeside(const QString& eventPath);

// A mapping file that cannot be read or is malformed, or an export without a column the mapping
// names; the message says which file, where and why, and that nothing is imported.
class ColumnMapError : public std::runtime_error
{
public:
    explicit ColumnMapError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The columns of each field, in ImportField order, as the mapping file names them.
struct ColumnMap
{
    std::array<QStringList, std::size_t(kImportFields)> columns;
};

// A name as it is matched: without blanks, in lower case.
QString columnKey(QStringView name);

// The mapping in the text of the file `fileName`; throws ColumnMapError naming the line at fault.
ColumnMap parseColumnMap(QStringView text, const QString& fileName);
// The mapping file at `path` (UTF-8 or Latin-1, as entry files); throws ColumnMapError.
ColumnMap readColumnMap(const QString& path);

// Where a mapping's columns are in an export whose first line is `header`.
class ColumnLayout : public RecordLayout
{
public:
    // Throws ColumnMapError when the header lacks a column of the mapping, or names one more
    // than once; one message names every such column, the export `csvName` and `mapName`.
    ColumnLayout(const ColumnMap& map, const ImportLine& header, const QString& csvName,
                 const QString& mapName);

    QString field(const ImportLine& line, ImportField f) const override;

protected:
    // A line with other than the header's number of fields: "12 fields; the first line names
    // 14 columns".
    QString fieldsMisfit(const ImportLine& line) const override;

private:
    qsizetype width_ = 0;
    std::array<std::vector<qsizetype>, std::size_t(kImportFields)> at_;
};

// How the registration screen reads a file whose lines (readImportLines) are `lines`, with the
// mapping file at `mapPath`:
// - the columns of the mapping, when that file exists and the first line names all of them;
// - otherwise the entry file's four fields (nullopt), when the line after the first has four
//   fields or there is none: an entry file reads as it always has;
// - otherwise it is an export that cannot be read: ColumnMapError naming the missing columns,
//   or, without a mapping file, saying where to write one and how.
// A mapping file that exists but is malformed is told (ColumnMapError) whatever the file is.
std::optional<ColumnLayout> screenImportLayout(const std::vector<ImportLine>& lines,
                                               const QString& mapPath, const QString& csvName);

} // namespace registration
