#pragma once

#include <QStringList>
#include <QTime>

namespace serial {
class Link;
}

namespace shell {

// The time of day on the big display, which listens on the timer's line (port 1).

// The two clock messages for `timeOfDay`, without their CR LF: character 146 with the hours
// and minutes as four digits reversed, then character 148 with the same four digits in
// reading order. 14:05 -> 146 "5041", 148 "1405".
QStringList clockFrames(const QTime& timeOfDay);

// Sends both clock messages, each with CR LF, for the workstation's time of day
// (currentDateTime()) on a line that is already open. Every failure is passed over without a
// word: a closed or refusing line simply shows no clock. The timing screen sends on its timer
// line; the registration screen opens port 1 for this one send and closes it again.
void sendClock(serial::Link& display);

} // namespace shell
