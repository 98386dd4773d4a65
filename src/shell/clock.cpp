#include "shell/clock.h"

#include "store/journal.h"

namespace shell {

namespace {
ClockFunction& clockInUse()
{
    static ClockFunction clock;
    return clock;
}
} // namespace

QDateTime currentDateTime()
{
    const ClockFunction& clock = clockInUse();
    return clock ? clock() : QDateTime::currentDateTime();
}

ClockFunction setClock(ClockFunction clock)
{
    ClockFunction previous = std::move(clockInUse());
    clockInUse() = std::move(clock);
    // The journal stamps its rows by the same clock.
    store::setJournalClock(clockInUse());
    return previous;
}

} // namespace shell
