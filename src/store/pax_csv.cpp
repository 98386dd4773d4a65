/*
 * Turns the bytes of a class list into checked rows, all or none: the first fault throws
 * FileError. A path goes through readPaxCsv, which reads the file, to parsePaxCsvBytes, which
 * settles the encoding, and on to parsePaxCsv. There the text is first split into records without
 * regard to their meaning, then the header is checked, then the fields of each class in turn.
 * Finding the shipped list is separate: defaultPaxCsv gives back a path and reads nothing.
 */
#include "store/pax_csv.h"

#include "store/event_database.h"
#include "store/file_error.h"
#include "store/text_file.h"
#include "store/text_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace store {

namespace {

// The fields are kept as split, with their outer blanks; parsePaxCsv trims each one before it
// looks at it.
struct Record
{
    int line = 0; // line on which the record starts
    QStringList fields;
};

// Comma-separated records; quoted fields may hold commas, quotes ("") and line breaks.
std::vector<Record> splitRecords(QStringView text, const QString& sourceName)
{
    // One pass over the characters with two states, inside and outside quotes. A record is stored
    // when its line ends, so the line number has to be noted when it starts.
    std::vector<Record> records;
    Record current;
    QString field;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the field had quotes (so it is a field even when empty)
    int line = 1;
    current.line = 1;

    // Clearing wasQuoted here keeps the quotes of one field from counting for the next.
    auto endField = [&] {
        current.fields.append(field);
        field.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        // A line of blanks only is no record.
        if (!current.fields.isEmpty() || wasQuoted || !field.trimmed().isEmpty()) {
            // No comma follows the last field, so the end of the record closes it. "A,1," gives
            // three fields, the last one empty.
            endField();
            records.push_back(current);
        }
        current = Record();
        field.clear();
        wasQuoted = false;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote stands for one quote and the second is skipped: "a""b" in quotes
                // reads as a"b. A single one ends the quoted part.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Breaks inside quotes count too, so the records after a field of several lines
                // are still named by their line in the file.
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        // The CR of a CR LF pair is dropped and the LF ends the record; taken as two breaks, the
        // pair would count two lines.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        if (c == u'\n' || c == u'\r') {
            endRecord();
            ++line;
            current.line = line;
            continue;
        }
        if (c == u',') {
            endField();
        } else if (c == u'"' && field.trimmed().isEmpty()) {
            // Blanks before the opening quote are dropped. A quote after other text is an ordinary
            // character, and text after the closing quote is added to the field.
            field.clear();
            quoted = true;
            wasQuoted = true;
        } else {
            field += c;
        }
    }
    if (quoted)
        throw FileError(QStringLiteral("%1: line %2: a quoted field is not closed")
                            .arg(sourceName)
                            .arg(current.line));
    // The last line may end without a break. After a final break this call finds nothing and adds
    // no record.
    endRecord();
    return records;
}

QString lineError(const QString& sourceName, int line, const QString& what)
{
    return QStringLiteral("%1: line %2: %3").arg(sourceName).arg(line).arg(what);
}

} // namespace

std::vector<PaxRow> parsePaxCsv(QStringView text, const QString& sourceName)
{
    // A byte-order mark left in place would become part of the first column name, and the header
    // would not match.
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    // Lines of blanks are gone by now, so the header may stand below some of them.
    const std::vector<Record> records = splitRecords(text, sourceName);
    if (records.empty())
        throw FileError(QStringLiteral("%1: the file is empty; expected the header line "
                                       "\"Class,pax,ClassGroup,Description\"")
                            .arg(sourceName));

    const QStringList expected = {QStringLiteral("Class"), QStringLiteral("pax"),
                                  QStringLiteral("ClassGroup"), QStringLiteral("Description")};
    const Record& header = records.front();
    // The equal count is settled first; only then is it in range to read header.fields[i] for each
    // expected name.
    bool headerOk = header.fields.size() == expected.size();
    for (qsizetype i = 0; headerOk && i < expected.size(); ++i)
        headerOk = header.fields[i].trimmed().compare(expected[i], Qt::CaseInsensitive) == 0;
    if (!headerOk)
        throw FileError(
            lineError(sourceName, header.line,
                      QStringLiteral("expected the header \"%1\", found \"%2\"")
                          .arg(expected.join(u','), visibleText(header.fields.join(u',')))));

    // Takes "1", "1.", "0.822" and ".822"; refuses a sign, an exponent and a decimal comma.
    static const QRegularExpression factorForm(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
    static const QRegularExpression classForm(QStringLiteral("^[A-Za-z0-9]{1,4}$"));
    static const QRegularExpression groupForm(QStringLiteral("^[A-Za-z]$"));

    std::vector<PaxRow> rows;
    // Holds the names in upper case, so "as" after "AS" counts as given twice.
    QSet<QString> seen;
    // Record 0 is the header.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const Record& rec = records[r];
        if (rec.fields.size() != 4)
            throw FileError(lineError(sourceName, rec.line,
                                      QStringLiteral("expected 4 fields (Class,pax,ClassGroup,"
                                                     "Description), found %1")
                                          .arg(rec.fields.size())));
        PaxRow row;
        const QString cls = rec.fields[0].trimmed();
        if (!classForm.match(cls).hasMatch())
            throw FileError(
                lineError(sourceName, rec.line,
                          QStringLiteral("the class \"%1\" must be 1 to 4 letters or digits")
                              .arg(visibleText(cls))));
        row.className = cls.toUpper();
        if (seen.contains(row.className))
            throw FileError(
                lineError(sourceName, rec.line,
                          QStringLiteral("the class \"%1\" is given twice").arg(row.className)));
        seen.insert(row.className);

        const QString factor = rec.fields[1].trimmed();
        // The range holds for the factor as stored, rounded to four places: 0.00001 would be
        // stored as 0 and 9.99995 as 10.
        row.pax = store::RunTime::fromText(factor);
        // The form is tested first, so what fromText made of a malformed text does not matter.
        // Both bounds are excluded.
        if (!factorForm.match(factor).hasMatch() || row.pax <= store::RunTime() ||
            row.pax >= store::RunTime::fromTicks(10 * store::RunTime::kScale))
            throw FileError(lineError(sourceName, rec.line,
                                      QStringLiteral("the PAX factor \"%1\" of class %2 is not a "
                                                     "number between 0 and 10")
                                          .arg(visibleText(factor), row.className)));

        const QString group = rec.fields[2].trimmed();
        if (!groupForm.match(group).hasMatch())
            throw FileError(lineError(sourceName, rec.line,
                                      QStringLiteral("the class group \"%1\" of class %2 must be "
                                                     "one letter")
                                          .arg(visibleText(group), row.className)));
        row.group = group.toUpper();
        // An empty description is accepted.
        row.description = rec.fields[3].trimmed();
        // A NUL would cut the description short where it is read back; the others would reach
        // the terminal and the web page as they are. A line break inside quotes is one of them.
        if (const qsizetype at = firstControl(row.description); at >= 0)
            throw FileError(
                lineError(sourceName, rec.line,
                          QStringLiteral("the description of class %1 holds %2")
                              .arg(row.className, describeControl(row.description[at]))));
        rows.push_back(row);
    }
    return rows;
}

std::vector<PaxRow> readPaxCsv(const QString& path)
{
    if (isOpenEventFile(path))
        throw FileError(
            QStringLiteral("Cannot read the class list %1: it is the event file").arg(path));
    const TextFile file = readTextFile(path, QStringLiteral("a class list"));
    // An unread file must stop here: its empty bytes would otherwise be reported as a missing
    // header.
    if (!file.isRead())
        throw FileError(QStringLiteral("Cannot read the class list %1: %2").arg(path, file.reason));
    return parsePaxCsvBytes(file.bytes, path);
}

std::vector<PaxRow> parsePaxCsvBytes(const QByteArray& bytes, const QString& sourceName)
{
    // A spreadsheet's "Unicode text" is UTF-16 with its mark.
    if (const std::optional<QString> text = textByByteOrderMark(bytes))
        return parsePaxCsv(*text, sourceName);
    // Without a mark the bytes must be UTF-8. A list saved in an 8-bit code page is refused at its
    // first accented letter instead of being read with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works lazily: the conversion to QString does the decoding. With auto here,
    // hasError() would be asked before a byte was looked at.
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw FileError(QStringLiteral("%1: the class list is not UTF-8 text (nor UTF-16 with its "
                                       "byte-order mark)")
                            .arg(sourceName));
    return parsePaxCsv(text, sourceName);
}

QString defaultPaxCsv()
{
    // The installed copy beside the program first (/usr/bin/../share/vantor-scoring), so that
    // an installed program never reads the source tree it was built from; then that tree.
    QStringList candidates;
    // applicationDirPath() needs the application object; without one this candidate is left out.
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        candidates << QDir(exeDir).filePath(
            QStringLiteral("../share/vantor-scoring/pax_classes.csv"));
    }
#ifdef VANTOR_DATA_DIR
    candidates << QStringLiteral(VANTOR_DATA_DIR "/pax_classes.csv");
#endif
    // The order of the candidates is their rank: the first that is a regular file wins.
    for (const QString& c : std::as_const(candidates)) {
        if (QFileInfo(c).isFile())
            return QDir::cleanPath(c);
    }
    // The bare name remains when there is neither an application object nor a data directory set
    // at build time.
    return candidates.isEmpty() ? QStringLiteral("pax_classes.csv") : candidates.front();
}

} // namespace store
