#include "registration/import_reader.h"

#include <QStringDecoder>

namespace registration {

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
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
            // nothing of the line is lost; blanks there are dropped like those after an
            // unquoted field.
            const qsizetype from = at;
            while (at < end && text[at] != u',' && !isLineEnd(text[at]))
                ++at;
            QStringView tail = text.mid(from, at - from);
            while (!tail.isEmpty() && tail.back() == u' ')
                tail.chop(1);
            field += tail;
        } else {
            const qsizetype from = at;
            while (at < end && text[at] != u',' && !isLineEnd(text[at]))
                ++at;
            QStringView value = text.mid(from, at - from);
            while (!value.isEmpty() && value.back() == u' ')
                value.chop(1);
            field = value.toString();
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

} // namespace

QString importFileText(const QByteArray& bytes)
{
    // Stateless: a sequence cut off at the end is an error, not a wait for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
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
    return QStringLiteral("Line %1 of the file has %2. The line is skipped.")
        .arg(line.number)
        .arg(wrongFieldCountReason(line));
}

QString wrongFieldCountTitle()
{
    return QStringLiteral("Import Check");
}

} // namespace registration
