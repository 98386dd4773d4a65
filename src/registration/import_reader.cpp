#include "registration/import_reader.h"

#include <QStringDecoder>

namespace registration {

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// The text from `at` up to the next comma or line end, less the blanks that end it; leaves `at`
// on the comma, the line end or the end of the text.
QStringView unquotedUpToComma(QStringView text, qsizetype& at)
{
    const qsizetype from = at;
    while (at < text.size() && text[at] != u',' && !isLineEnd(text[at]))
        ++at;
    QStringView value = text.mid(from, at - from);
    while (!value.isEmpty() && value.back() == u' ')
        value.chop(1);
    return value;
}

// Reads the fields of one line from `at` (the line's first character) up to its line end;
// leaves `at` on the line end or at the end of the text. A line of blanks only has no fields.
QStringList readFields(QStringView text, qsizetype& at)
{
    const qsizetype end = text.size();
    QStringList fields;
    bool afterComma = false;
    while (true) {
        while (at < end && text[at] == u' ')
            ++at;
        if (at == end || isLineEnd(text[at])) {
            // A comma always starts a field, also an empty last one ("a,b,c," has four).
            if (afterComma)
                fields.append(QString());
            return fields;
        }
        QString field;
        if (text[at] == u'"') {
            ++at;
            while (at < end && !isLineEnd(text[at])) {
                if (text[at] == u'"') {
                    if (at + 1 < end && text[at + 1] == u'"') {
                        field += u'"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += text[at++];
            }
            // Anything between the closing quote and the comma belongs to the field too, so
            // nothing of the line is lost.
            field += unquotedUpToComma(text, at);
        } else {
            field = unquotedUpToComma(text, at).toString();
        }
        fields.append(field);
        if (at < end && text[at] == u',') {
            ++at;
            afterComma = true;
        } else {
            return fields;
        }
    }
}

// Windows-1252 at 0x80 to 0x9F; the five bytes it leaves undefined stay what Latin-1 makes of
// them.
QString fromWindows1252(const QByteArray& bytes)
{
    static constexpr char16_t kHigh[32] = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};
    QString text = QString::fromLatin1(bytes);
    for (QChar& c : text)
        if (c.unicode() >= 0x80 && c.unicode() < 0xa0)
            c = QChar(kHigh[c.unicode() - 0x80]);
    return text;
}

} // namespace

QString importFieldName(ImportField f)
{
    static const char* const kNames[kImportFields] = {"driver", "car number", "class", "car"};
    return QString::fromLatin1(kNames[qsizetype(f)]);
}

store::TextFile readImportFile(const QString& path)
{
    return store::readTextFile(path, QStringLiteral("a file of entries"));
}

QString importFileText(const QByteArray& bytes)
{
    if (std::optional<QString> text = store::textByByteOrderMark(bytes))
        return *std::move(text);
    // Stateless: a sequence cut off at the end is an error, not a wait for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

std::vector<ImportLine> readImportLines(QStringView text)
{
    std::vector<ImportLine> lines;
    qsizetype at = 0;
    int number = 1;
    while (at < text.size()) {
        QStringList fields = readFields(text, at);
        if (!fields.isEmpty())
            lines.push_back({number, std::move(fields)});
        if (at < text.size()) {
            if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
                ++at;
            ++at;
            ++number;
        }
    }
    return lines;
}

std::vector<ImportLine> readImportRecords(const QByteArray& bytes)
{
    std::vector<ImportLine> lines = readImportLines(importFileText(bytes));
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

QString wrongFieldCountReason(const ImportLine& line)
{
    return QStringLiteral("%1 %2; an entry has 4 (driver, car number, class, car)")
        .arg(line.fields.size())
        .arg(line.fields.size() == 1 ? QStringLiteral("field") : QStringLiteral("fields"));
}

QString wrongFieldCountMessage(const ImportLine& line)
{
    return skippedLineMessage(line, wrongFieldCountReason(line));
}

QString skippedLineMessage(const ImportLine& line, const QString& reason)
{
    return QStringLiteral("Line %1 of the file has %2. The line is skipped.")
        .arg(line.number)
        .arg(reason);
}

QString wrongFieldCountTitle()
{
    return QStringLiteral("Import Check");
}

} // namespace registration
