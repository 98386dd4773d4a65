// The entry file reader on any bytes: the text is the UTF-16 or UTF-32 reading of the bytes when
// they start with its byte-order mark, else their UTF-8 reading when they are valid UTF-8, else
// one character a byte, the Latin-1 one outside 0x80 to 0x9F; the same text written as UTF-16
// with its mark, either byte order, reads back the same; every line it gives has fields, its
// number in the file and no line end inside a field; the fields written out again, each quoted,
// read back the same on the same lines; and a file with CR LF or CR line ends reads as the same
// file with LF.
//
// Input: the bytes of the file.
#include "fuzz_check.h"
#include "registration/import_reader.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdint>
#include <optional>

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
    const auto startsWith = [&](const char* mark, qsizetype size) {
        return bytes.startsWith(QByteArray(mark, size));
    };
    std::optional<QStringConverter::Encoding> wide;
    if (startsWith("\xff\xfe\0\0", 4))
        wide = QStringConverter::Utf32LE;
    else if (startsWith("\0\0\xfe\xff", 4))
        wide = QStringConverter::Utf32BE;
    else if (startsWith("\xff\xfe", 2))
        wide = QStringConverter::Utf16LE;
    else if (startsWith("\xfe\xff", 2))
        wide = QStringConverter::Utf16BE;
    QString asUtf8 = QString::fromUtf8(bytes);
    const bool validUtf8 = asUtf8.toUtf8() == bytes;
    if (asUtf8.startsWith(QChar(0xFEFF)))
        asUtf8.remove(0, 1);
    if (wide) {
        QStringDecoder decoder(*wide, QStringDecoder::Flag::Stateless);
        FUZZ_CHECK(text == QString(decoder(bytes)), about);
    } else if (validUtf8) {
        FUZZ_CHECK(text == asUtf8, about);
    } else {
        // Windows-1252: 0x80 to 0x9F are its own characters, or the C1 control character for
        // the five it leaves undefined.
        FUZZ_CHECK(text.size() == bytes.size(), about);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            const char16_t c = text[i].unicode();
            const bool undefined = b == 0x81 || b == 0x8d || b == 0x8f || b == 0x90 || b == 0x9d;
            FUZZ_CHECK(b < 0x80 || b >= 0xa0 || undefined ? c == b : c >= 0x100, about);
        }
    }
    for (const QStringConverter::Encoding encoding :
         {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        // Little-endian UTF-16 with its mark, then a NUL, is the mark of UTF-32.
        if (encoding == QStringConverter::Utf16LE && text.startsWith(QChar(0)))
            continue;
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        FUZZ_CHECK(registration::importFileText(encoder(text)) == text, about);
    }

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
