// The number and text rules every box and report uses, on any text: the numeric value agrees
// with the exact run-time reading, a time read back formats to the same text, and PadField
// and the key text keep their promises.
//
// Input: one byte of PadField settings (width 0 to 7, bit 3 left-aligned), then the text, one
// character per byte.
#include "fuzz_check.h"
#include "store/run_time.h"
#include "store/text_rules.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

using store::RunTime;

// The largest tick count a run time holds; beyond it a reading saturates.
const std::int64_t kLimit = RunTime::fromSeconds(HUGE_VAL).ticks();

void checkForms(RunTime t, const QString& about)
{
    static const QRegularExpression form3(QStringLiteral("^-?\\d+\\.\\d{3}$"));
    const QString three = t.format3();
    FUZZ_CHECK(form3.match(three).hasMatch(), about + " -> " + three);
    // Read back, a shown time is the time it shows.
    FUZZ_CHECK(RunTime::fromText(three).format3() == three, about + " -> " + three);
    for (int decimals = 0; decimals <= 4; ++decimals) {
        const QString fixed = t.toFixed(decimals);
        FUZZ_CHECK(RunTime::fromText(fixed).toFixed(decimals) == fixed, about + " -> " + fixed);
    }
    FUZZ_CHECK(RunTime::fromText(t.shortest()) == t, about + " -> " + t.shortest());
}

void checkNumbers(const QString& text)
{
    const double value = store::numericValue(text);
    const RunTime exact = RunTime::fromText(text);
    const QString about = QString::fromLatin1(text.toLatin1().toHex());
    FUZZ_CHECK(!std::isnan(value), about);
    if (std::llabs(exact.ticks()) < kLimit) {
        // Within a run time's range the number is finite: a tiny one is 0, not an infinity.
        FUZZ_CHECK(std::isfinite(value), about);
    }
    if (std::llabs(exact.ticks()) < std::int64_t(1) << 50) {
        // Where a double still holds every tick, it is the number give or take the last one.
        const std::int64_t ticks = RunTime::fromSeconds(value).ticks();
        FUZZ_CHECK(std::llabs(ticks - exact.ticks()) <= 1,
                   about + QStringLiteral(" -> %1 / %2").arg(ticks).arg(exact.ticks()));
    }
    checkForms(exact, about);
    if (std::isfinite(value))
        checkForms(RunTime::fromSeconds(value), about);
}

void checkPadding(QString text, int width, bool left)
{
    const QString trimmed = store::trimBlanks(text);
    const QString about = QString::fromLatin1(text.toLatin1().toHex());
    QString padded = text;
    try {
        const QString result = store::PadField(padded, width, left);
        FUZZ_CHECK(trimmed.size() <= width, about);
        FUZZ_CHECK(result == padded && result.size() == width, about);
        FUZZ_CHECK(store::trimBlanks(result) == trimmed, about);
        FUZZ_CHECK(left ? result.startsWith(trimmed) : result.endsWith(trimmed), about);
    } catch (const std::invalid_argument&) {
        FUZZ_CHECK(trimmed.size() > width, about);
        FUZZ_CHECK(padded == trimmed, about);
    }
    // A key part is never refused: cut to the width, then padded.
    const QString key = store::keyText(text, width, left);
    FUZZ_CHECK(key.size() == width, about);
    FUZZ_CHECK(trimmed.startsWith(store::trimBlanks(key)), about);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int width = data[0] & 7;
    const bool left = (data[0] & 8) != 0;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 1),
                                             static_cast<qsizetype>(size - 1));
    checkNumbers(text);
    checkPadding(text, width, left);
    return 0;
}
