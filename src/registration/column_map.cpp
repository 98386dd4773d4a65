/*
 * Decides how the columns of an import file become the fields of an entry. A mapping file of
 * "field = column + column" lines is parsed into a ColumnMap of names; ColumnLayout then looks
 * those names up in the import file's first line and keeps their positions, from which it builds
 * each field of a later line. screenImportLayout ties these together and also decides when a file
 * is read without a mapping. Problems are thrown as ColumnMapError with a full sentence for the
 * user.
 */
#include "registration/column_map.h"

#include "store/event_database.h"
#include "store/text_file.h"
#include "store/text_rules.h"

#include <QDir>
#include <QFileInfo>

namespace registration {

namespace {

QString fieldName(std::size_t f)
{
    return importFieldName(ImportField(f));
}

// Fields whose value is one column as read.
bool takesOneColumn(std::size_t f)
{
    return f == std::size_t(ImportField::CarNumber) || f == std::size_t(ImportField::Class);
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList& items)
{
    // An empty list gives an empty string and a single item itself; back() below needs at least
    // one.
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.back();
}

// A name from a file as the messages quote it: a control character in it shows as an escape.
QString quoted(const QString& text)
{
    return QLatin1Char('"') + store::visibleText(text) + QLatin1Char('"');
}

QString shownPath(const QString& path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// Starts with a blank because it is appended to a finished sentence.
const QString kNothingImported = QStringLiteral(" Nothing is imported.");

// Shown to the user as a model to copy, so it has to stay valid input for parseColumnMap.
const QString kExample = QStringLiteral("driver = First Name + Last Name\n"
                                        "car number = Number\n"
                                        "class = Class\n"
                                        "car = Year + Make + Model");

} // namespace

QString columnMapBeside(const QString& eventPath)
{
    return QFileInfo(eventPath).absoluteDir().filePath(columnMapFileName());
}

// The form in which names are compared: "First Name", "first name" and "FirstName" all give
// "firstname". Field names and column names both go through it, so spacing and case in the mapping
// file do not matter.
QString columnKey(QStringView name)
{
    QString key;
    key.reserve(name.size());
    for (QChar c : name)
        if (!c.isSpace())
            key += c.toLower();
    return key;
}

// Reads the text line by line and stops at the first bad line. A map that is returned has at least
// one column name for each field, and none of the names is blank.
ColumnMap parseColumnMap(QStringView text, const QString& fileName)
{
    // Does not return: the code after each call relies on the condition just tested no longer
    // holding.
    const auto fail = [&](int line, const QString& why) {
        throw ColumnMapError(QStringLiteral("The column mapping file %1, line %2: %3.")
                                 .arg(shownPath(fileName))
                                 .arg(line)
                                 .arg(why) +
                             kNothingImported);
    };
    ColumnMap map;
    // The line each field was given on. Lines count from 1, so 0 means not given yet.
    std::array<int, kImportFields> givenOn{};
    int number = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = text.mid(at, end - at).trimmed();
        ++number;
        at = end;
        // Steps over the "\r" of a "\r\n" so that the pair ends one line; otherwise the numbers in
        // the messages would count it twice. A lone "\r" or "\n" ends a line too.
        if (at < text.size() && text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
            ++at;
        if (at < text.size())
            ++at;
        if (line.isEmpty() || line.front() == u'#')
            continue;

        // The first "=" divides the line, so a column name may contain one: "class = A=B" names
        // the column "A=B". A "+" always separates columns.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            fail(number, QStringLiteral("there is no \"=\" between a field and its columns "
                                        "(as in \"driver = First Name + Last Name\")"));
        const QStringView name = line.left(equals).trimmed();
        std::size_t f = 0;
        while (f < std::size_t(kImportFields) && columnKey(name) != columnKey(fieldName(f)))
            ++f;
        if (f == std::size_t(kImportFields))
            fail(number, QStringLiteral("%1 is not a field; the fields are driver, car number, "
                                        "class and car")
                             .arg(quoted(name.toString())));
        if (givenOn[f] != 0)
            fail(number, QStringLiteral("the %1 is given a second time (first on line %2)")
                             .arg(fieldName(f))
                             .arg(givenOn[f]));
        givenOn[f] = number;

        QStringList columns;
        for (QStringView column : line.mid(equals + 1).split(u'+')) {
            // Catches "car = Year + + Make" and also "car =", since splitting an empty text still
            // gives one empty piece.
            if (columnKey(column).isEmpty())
                fail(number, QStringLiteral("a column of the %1 has no name").arg(fieldName(f)));
            // Kept as written, not as a key, so that later messages can quote the user's own
            // spelling.
            columns << column.trimmed().toString();
        }
        if (takesOneColumn(f) && columns.size() > 1)
            fail(number, QStringLiteral("the %1 takes one column, not %2")
                             .arg(fieldName(f))
                             .arg(columns.size()));
        map.columns[f] = columns;
    }

    QStringList missing;
    for (std::size_t f = 0; f < std::size_t(kImportFields); ++f)
        if (givenOn[f] == 0)
            missing << QStringLiteral("the ") + fieldName(f);
    if (!missing.isEmpty())
        throw ColumnMapError(QStringLiteral("The column mapping file %1 has no line for %2.")
                                 .arg(shownPath(fileName), listed(missing)) +
                             kNothingImported);
    return map;
}

ColumnMap readColumnMap(const QString& path)
{
    // Tested before the read, so a path naming the open event file is refused without being read
    // as text.
    if (store::isOpenEventFile(path))
        throw ColumnMapError(
            QStringLiteral("Cannot read the column mapping file %1: it is the event file.")
                .arg(shownPath(path)) +
            kNothingImported);
    const store::TextFile file = store::readTextFile(path, QStringLiteral("a column mapping file"));
    if (!file.isRead())
        throw ColumnMapError(QStringLiteral("Cannot read the column mapping file %1: %2.")
                                 .arg(shownPath(path), file.reason) +
                             kNothingImported);
    return parseColumnMap(importFileText(file.bytes), path);
}

// Turns names into positions: with the first line "Number, First Name, Last Name", the mapping
// "driver = First Name + Last Name" gives the driver positions 1 and 2, in the mapping's order.
// Names not found and names found twice are gathered over all fields, so one message tells them
// all.
ColumnLayout::ColumnLayout(const ColumnMap& map, const ImportLine& header, const QString& csvName,
                           const QString& mapName)
    : width_(header.fields.size())
{
    QStringList keys;
    for (const QString& name : header.fields)
        keys << columnKey(name);
    QStringList missing;
    QStringList twice;
    for (std::size_t f = 0; f < std::size_t(kImportFields); ++f) {
        for (const QString& column : map.columns[f]) {
            const QString key = columnKey(column);
            const qsizetype first = keys.indexOf(key);
            if (first < 0) {
                if (!missing.contains(quoted(column)))
                    missing << quoted(column);
            } else if (keys.indexOf(key, first + 1) >= 0) {
                if (!twice.contains(quoted(header.fields[first])))
                    twice << quoted(header.fields[first]);
            } else {
                at_[f].push_back(first);
            }
        }
    }
    if (missing.isEmpty() && twice.isEmpty())
        return;
    QString message;
    if (!missing.isEmpty())
        message +=
            QStringLiteral("The first line of %1 has no %2 %3 (the column mapping file %4 "
                           "names %5).")
                .arg(csvName,
                     missing.size() == 1 ? QStringLiteral("column") : QStringLiteral("columns"),
                     listed(missing), shownPath(mapName),
                     missing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    // The leading %1 is a blank only when the sentence about missing columns comes before this
    // one.
    if (!twice.isEmpty())
        message += QStringLiteral("%1The first line of %2 names %3 more than once, and the "
                                  "column mapping file %4 does not say which to use.")
                       .arg(message.isEmpty() ? QString() : QStringLiteral(" "), csvName,
                            listed(twice), shownPath(mapName));
    throw ColumnMapError(message + kNothingImported);
}

// Empty when the line has as many fields as the first line, else the reason. field() indexes
// without a check of its own, so a line must pass here first.
QString ColumnLayout::fieldsMisfit(const ImportLine& line) const
{
    if (line.fields.size() == width_)
        return {};
    return QStringLiteral("%1 %2; the first line names %3 columns")
        .arg(line.fields.size())
        .arg(line.fields.size() == 1 ? QStringLiteral("field") : QStringLiteral("fields"))
        .arg(width_);
}

// Joins the mapped columns with blanks and leaves out empty ones: "1999", "" and "Civic" give
// "1999 Civic", without a double blank. The result is empty when all of them are.
QString ColumnLayout::field(const ImportLine& line, ImportField f) const
{
    QStringList values;
    for (qsizetype column : at_[std::size_t(f)]) {
        const QString value = line.fields[column].trimmed();
        if (!value.isEmpty())
            values << value;
    }
    return values.join(QLatin1Char(' '));
}

// Gives the layout to read the lines by, or nullopt when they are to be read without a mapping;
// throws when the file needs a mapping that is absent or does not fit.
std::optional<ColumnLayout> screenImportLayout(const std::vector<ImportLine>& lines,
                                               const QString& mapPath, const QString& csvName)
{
    // Read before the lines are looked at, so a faulty mapping file is reported even for an empty
    // import or one that needs no mapping.
    std::optional<ColumnMap> map;
    if (QFileInfo::exists(mapPath))
        map = readColumnMap(mapPath);
    if (lines.empty())
        return std::nullopt;
    // The size test comes first because it guards lines[1]. One entry record among the first two
    // lines is enough.
    const bool entryFile = lines.size() < 2 || isEntryRecord(lines[0]) || isEntryRecord(lines[1]);
    if (!map) {
        if (entryFile)
            return std::nullopt;
        throw ColumnMapError(
            QStringLiteral("The first line of %1 names %2 columns: %3.\n\nThe column mapping "
                           "file %4 says which of them make an entry, and it does not exist. "
                           "Write it with one line for each field, for example\n\n%5\n\nand "
                           "import the file again.")
                .arg(csvName)
                .arg(lines[0].fields.size())
                .arg(store::visibleText(lines[0].fields.join(QStringLiteral(", "))),
                     shownPath(mapPath), kExample) +
            kNothingImported);
    }
    // An existing mapping is tried first, even on a file that looks like entry records: if its
    // columns are all found once in the first line, the mapping wins.
    try {
        return ColumnLayout(*map, lines[0], csvName, mapPath);
    } catch (const ColumnMapError&) {
        // The mapping does not fit, but the lines can be read as entry records, so the mismatch is
        // dropped.
        if (entryFile)
            return std::nullopt;
        throw;
    }
}

} // namespace registration
