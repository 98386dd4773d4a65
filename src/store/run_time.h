#pragma once

#include <QString>
#include <compare>
#include <cstdint>

namespace store {

// A run time (or a PAX factor, or a time difference) in seconds as fixed point with four
// decimal places: a count of ten-thousandths in a signed 64-bit integer. Times are never
// compared or summed as double.
class RunTime
{
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr RunTime() = default;
    static constexpr RunTime fromTicks(std::int64_t ticks) { return RunTime(ticks); }
    // Rounds to four places, halves to even (45.12345 -> 45.1234, 45.12355 -> 45.1236).
    static RunTime fromSeconds(double seconds);
    // The numeric value of a text (see numericValue in text_rules.h), read exactly and rounded
    // to four places, halves to even.
    static RunTime fromText(QStringView text);
    // The same for a text that counts in 10^power seconds (-3: thousandths, as the timer
    // sends its digits), still exact: "45123" in thousandths is 45.123.
    static RunTime fromText(QStringView text, int power);

    // The value that stands for "no time": the best times of a car without a valid run.
    static constexpr RunTime noTime() { return RunTime(9999990); }

    constexpr std::int64_t ticks() const { return ticks_; }
    double seconds() const { return double(ticks_) / kScale; }

    // "##0.000": at least one integer digit, exactly three decimals, halves away from zero.
    QString format3() const { return toFixed(3); }
    // At least one integer digit and exactly `decimals` decimals (0 to 4), halves away from
    // zero, no separators; a value that rounds to zero is shown without a minus sign.
    QString toFixed(int decimals) const;
    // The same form as Latin-1 bytes into `out` (room for kFixedChars); returns how many were
    // written. For texts that are built as bytes, such as the result files.
    static constexpr int kFixedChars = 32;
    int toFixed(int decimals, char* out) const;
    // Shortest decimal form: 0, 45.1, 999.999, -1.25.
    QString shortest() const;

    // Fixed-point product, rounded to four places, halves to even (PAX time = best x factor).
    RunTime times(RunTime factor) const;

    constexpr RunTime operator+(RunTime o) const { return RunTime(ticks_ + o.ticks_); }
    constexpr RunTime operator-(RunTime o) const { return RunTime(ticks_ - o.ticks_); }
    constexpr RunTime operator-() const { return RunTime(-ticks_); }
    constexpr auto operator<=>(const RunTime&) const = default;

private:
    constexpr explicit RunTime(std::int64_t ticks) : ticks_(ticks) {}
    std::int64_t ticks_ = 0;
};

} // namespace store
