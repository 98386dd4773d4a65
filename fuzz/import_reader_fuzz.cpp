// The entry file reader on any bytes: the text is the UTF-8 reading of the bytes when they are
// valid UTF-8 and the Latin-1 reading otherwise; every line it gives has fields, its number in
// the file and no line end inside a field; the fields written out again, each quoted, read back
// the same on the same lines; and a file with CR LF or CR line ends reads as the same file with
// LF.
//
// Input: the bytes of the file.
#include "fuzz_check.h"
#include "registration/import_reader.h"

#include <cstdint>

namespace {

QString describe(const std::vector<registration::ImportLine>& lines)
{
    QStringList out;
    for (const registration::ImportLine& line : lines)
        out << QString::number(line.number) + QLatin1Char(':') + line.fields.join(QLatin1Char('|'));
    return out.join(QStringLiteral(" / "));
}

bool same(const std::vector<registration::ImportLine>& a,
          const std::vector<registration::ImportLine>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].number != b[i].number || a[i].fields != b[i].fields)
            return false;
    return true;
}

QString quoted(const QString& field)
{
    return QLatin1Char('"') + QString(field).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString about = QString::fromLatin1(bytes.toHex(' '));

    const QString text = registration::importFileText(bytes);
    QString asUtf8 = QString::fromUtf8(bytes);
    const bool validUtf8 = asUtf8.toUtf8() == bytes;
    if (asUtf8.startsWith(QChar(0xFEFF)))
        asUtf8.remove(0, 1);
    FUZZ_CHECK(text == (validUtf8 ? asUtf8 : QString::fromLatin1(bytes)), about);

    const std::vector<registration::ImportLine> lines = registration::readImportLines(text);
    const int lineEnds = int(text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')));
    int previous = 0;
    for (const registration::ImportLine& line : lines) {
        FUZZ_CHECK(line.number > previous && line.number <= lineEnds + 1, describe(lines));
        FUZZ_CHECK(!line.fields.isEmpty(), describe(lines));
        for (const QString& field : line.fields)
            FUZZ_CHECK(!field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')),
                       describe(lines));
        previous = line.number;
    }

    // Written again with every field quoted, blank lines keeping the line numbers.
    QString again;
    int at = 1;
    for (const registration::ImportLine& line : lines) {
        for (; at < line.number; ++at)
            again += QLatin1Char('\n');
        QStringList fields;
        for (const QString& field : line.fields)
            fields << quoted(field);
        again += fields.join(QLatin1Char(','));
    }
    const std::vector<registration::ImportLine> back = registration::readImportLines(again);
    FUZZ_CHECK(same(back, lines), describe(back) + " // " + describe(lines));

    // Every line end (CR LF, CR, LF) as LF alone.
    QString lfText;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r')) {
            lfText += QLatin1Char('\n');
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            lfText += text[i];
        }
    }
    const std::vector<registration::ImportLine> lf = registration::readImportLines(lfText);
    FUZZ_CHECK(same(lf, lines), describe(lf) + " // " + describe(lines));
    return 0;
}
