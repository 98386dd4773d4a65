#pragma once

// What every fuzz target shares: a property that must hold for any input. A broken one is
// reported with the input's own text and ends the run, so libFuzzer keeps the input.

#include <QString>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void broken(const char* file, int line, const char* what, const QString& about)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n  %s\n", file, line, what,
                 about.toUtf8().constData());
    std::abort();
}

} // namespace fuzz

// FUZZ_CHECK(condition, text about the case)
#define FUZZ_CHECK(cond, about)                                                                    \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::fuzz::broken(__FILE__, __LINE__, #cond, (about));                                    \
    } while (false)
