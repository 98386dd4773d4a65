// The class list reader on any file: it takes a file or refuses it with a message, never
// anything between, and the message holds no control character (what it quotes of the file shows
// them as escapes). What it takes holds only values the pax table can keep (a factor above 0 and
// below 10 as stored, at four places, a description without a control character), and written
// out again it reads back the same.
//
// Input: the bytes of the file.
#include "fuzz_check.h"
#include "store/file_error.h"
#include "store/pax_csv.h"
#include "store/text_rules.h"

#include <QRegularExpression>
#include <QSet>
#include <cstdint>

namespace {

QString quoted(const QString& field)
{
    return QLatin1Char('"') + QString(field).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString describe(const store::PaxRow& r)
{
    return QStringLiteral("%1|%2|%3|%4").arg(r.className, r.pax.shortest(), r.group, r.description);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<store::PaxRow> rows;
    try {
        rows = store::parsePaxCsvBytes(bytes, QStringLiteral("fuzz.csv"));
    } catch (const store::FileError& e) {
        FUZZ_CHECK(e.message().startsWith(QStringLiteral("fuzz.csv")), e.message());
        FUZZ_CHECK(store::firstControl(e.message()) < 0, store::visibleText(e.message()));
        return 0;
    }
    const QString about = QString::fromLatin1(bytes.toHex(' '));
    static const QRegularExpression classForm(QStringLiteral("^[A-Z0-9]{1,4}$"));
    static const QRegularExpression groupForm(QStringLiteral("^[A-Z]$"));
    QSet<QString> seen;
    QString again = QStringLiteral("Class,pax,ClassGroup,Description\r\n");
    for (const store::PaxRow& r : rows) {
        FUZZ_CHECK(classForm.match(r.className).hasMatch(), describe(r) + " from " + about);
        FUZZ_CHECK(!seen.contains(r.className), describe(r) + " from " + about);
        seen.insert(r.className);
        FUZZ_CHECK(r.pax.ticks() > 0 && r.pax.ticks() < 10 * store::RunTime::kScale,
                   describe(r) + " from " + about);
        FUZZ_CHECK(groupForm.match(r.group).hasMatch(), describe(r) + " from " + about);
        FUZZ_CHECK(r.description == r.description.trimmed(), describe(r) + " from " + about);
        FUZZ_CHECK(store::firstControl(r.description) < 0, describe(r) + " from " + about);
        again += QStringList{r.className, r.pax.shortest(), r.group, quoted(r.description)}.join(
                     QLatin1Char(',')) +
                 QStringLiteral("\r\n");
    }
    std::vector<store::PaxRow> back;
    try {
        back = store::parsePaxCsv(again, QStringLiteral("again"));
    } catch (const store::FileError& e) {
        FUZZ_CHECK(false, e.message() + " / " + again);
    }
    FUZZ_CHECK(back.size() == rows.size(), again);
    for (size_t i = 0; i < rows.size(); ++i)
        FUZZ_CHECK(describe(back[i]) == describe(rows[i]), describe(back[i]) + " / " + again);
    return 0;
}
