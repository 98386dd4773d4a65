#include "store/run_time.h"

#include "store/decimal.h"

#include <cmath>

namespace store {

namespace {

using detail::kSaturate;

// 10^n for n in 0..4.
constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000};

std::int64_t saturate(long double v)
{
    if (v >= static_cast<long double>(kSaturate))
        return kSaturate;
    if (v <= -static_cast<long double>(kSaturate))
        return -kSaturate;
    return static_cast<std::int64_t>(v);
}

// Integer part and exactly `decimals` fraction digits of an unsigned scaled value, into `out`
// (room for RunTime::kFixedChars); returns the length.
int digitsInto(char* out, std::uint64_t scaled, int decimals, bool negative)
{
    const std::uint64_t unit = static_cast<std::uint64_t>(kPow10[decimals]);
    char reversed[RunTime::kFixedChars];
    int n = 0;
    std::uint64_t fraction = scaled % unit;
    for (int i = 0; i < decimals; ++i, fraction /= 10)
        reversed[n++] = char('0' + fraction % 10);
    if (decimals > 0)
        reversed[n++] = '.';
    std::uint64_t whole = scaled / unit;
    do {
        reversed[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (negative)
        reversed[n++] = '-';
    for (int i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

QString digitsOf(std::uint64_t scaled, int decimals, bool negative)
{
    char out[RunTime::kFixedChars];
    return QString::fromLatin1(out, digitsInto(out, scaled, decimals, negative));
}

} // namespace

RunTime RunTime::fromSeconds(double seconds)
{
    if (std::isnan(seconds))
        return RunTime();
    if (std::fabs(seconds) >= static_cast<double>(kSaturate) / kScale)
        return RunTime(seconds > 0 ? kSaturate : -kSaturate);
    // Most values are far from a half of the last place: the scaled double decides at once.
    // Near a half, the value's shortest decimal form decides, so 45.12345 is a half (and goes
    // to even) although the double nearest to it lies a hair below.
    if (std::fabs(seconds) < 1e6) {
        const double scaled = seconds * kScale;
        const double low = std::floor(scaled);
        const double frac = scaled - low;
        if (std::fabs(frac - 0.5) > 1e-4)
            return RunTime(static_cast<std::int64_t>(frac < 0.5 ? low : low + 1));
    }
    return RunTime(detail::scaledHalfEven(detail::shortestDecimal(seconds), 4));
}

RunTime RunTime::fromText(QStringView text)
{
    return fromText(text, 0);
}

RunTime RunTime::fromText(QStringView text, int power)
{
    return RunTime(detail::scaledHalfEven(detail::scanLeadingNumber(text), 4 + power));
}

int RunTime::toFixed(int decimals, char* out) const
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    const std::uint64_t magnitude =
        ticks_ < 0 ? static_cast<std::uint64_t>(-ticks_) : static_cast<std::uint64_t>(ticks_);
    const std::uint64_t div = static_cast<std::uint64_t>(kPow10[4 - decimals]);
    std::uint64_t q = magnitude / div;
    if ((magnitude % div) * 2 >= div) // halves away from zero
        ++q;
    return digitsInto(out, q, decimals, ticks_ < 0 && q != 0);
}

QString RunTime::toFixed(int decimals) const
{
    char out[kFixedChars];
    return QString::fromLatin1(out, toFixed(decimals, out));
}

QString RunTime::shortest() const
{
    const std::uint64_t magnitude =
        ticks_ < 0 ? static_cast<std::uint64_t>(-ticks_) : static_cast<std::uint64_t>(ticks_);
    std::uint64_t frac = magnitude % kScale;
    int decimals = 4;
    while (decimals > 0 && frac % 10 == 0) {
        frac /= 10;
        --decimals;
    }
    return digitsOf(magnitude / static_cast<std::uint64_t>(kPow10[4 - decimals]), decimals,
                    ticks_ < 0);
}

RunTime RunTime::times(RunTime factor) const
{
    __extension__ using Wide = __int128;
    const Wide product = static_cast<Wide>(ticks_) * factor.ticks_;
    Wide q = product / kScale;
    const Wide r = product % kScale; // same sign as the product
    const Wide twice = (r < 0 ? -r : r) * 2;
    if (twice > kScale || (twice == kScale && (q % 2) != 0))
        q += product < 0 ? -1 : 1;
    return RunTime(saturate(static_cast<long double>(q)));
}

} // namespace store
