#include "shell/clock.h"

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
    return previous;
}

} // namespace shell
