#pragma once

// What every fuzz target shares: a property that must hold for any input. A broken one is
// reported with the input's own text and ends the run, so libFuzzer keeps the input.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

[[noreturn]] inline void broken(const char* file, int line, const char* what, const QString& about)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n  %s\n", file, line, what,
                 about.toUtf8().constData());
    std::abort();
}

// A line's bytes and the split of its chunks: the input but its last four bytes, which (when
// there are four) choose the split.
struct SplitInput
{
    QString stream;
    std::uint32_t split = 0;
};
inline SplitInput splitInput(const std::uint8_t* data, std::size_t size)
{
    SplitInput in;
    if (size >= 4) {
        std::memcpy(&in.split, data + size - 4, 4);
        size -= 4;
    }
    in.stream =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    return in;
}

// Hands `stream` to `take` in chunks of 0 to 300 characters (an arrival may be empty), the
// lengths drawn from `split`: the same split for the same input.
template <class Take> void inChunks(const QString& stream, std::uint32_t split, Take&& take)
{
    std::uint32_t state = split | 1u;
    for (qsizetype at = 0; at < stream.size();) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const qsizetype n = std::min<qsizetype>(state % 301, stream.size() - at);
        take(stream.mid(at, n));
        at += n;
    }
}

} // namespace fuzz

// FUZZ_CHECK(condition, text about the case)
#define FUZZ_CHECK(cond, about)                                                                    \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::fuzz::broken(__FILE__, __LINE__, #cond, (about));                                    \
    } while (false)
