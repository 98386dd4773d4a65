#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tools {

// SplitMix64: small, and the same numbers for a seed on every platform and library (the
// standard distributions are not), so a seed always gives the same event or the same times.
class Random
{
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return int(next() % std::uint64_t(n)); }
    // lo .. hi
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& a)
    {
        return a[std::size_t(below(int(N)))];
    }

private:
    std::uint64_t state_;
};

} // namespace tools
