#pragma once

#include <QDateTime>
#include <functional>

namespace shell {

// The workstation's date and time as the program reads it (clock messages, report headers).
// Tests set their own clock; an empty function goes back to the system clock.
QDateTime currentDateTime();
using ClockFunction = std::function<QDateTime()>;
// Returns the clock used before.
ClockFunction setClock(ClockFunction clock);

} // namespace shell
