#pragma once

#include "store/run_time.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tools {

// The lines a timer of each format sends (serial::timerFormatNames()), for the rehearsal's
// `vantor timer-sim --format` and for tests that play a timer.

// Whether the format's timer sends a line at each start as well as at each finish (then cars
// are on course between them).
bool sendsStarts(const QString& format);

// The line for a finished run of `time` from a timer that sends elapsed times (marker,
// elapsed): "\x80" "321540" CR LF, "45.123" CR LF.
QByteArray finishTimeLine(const QString& format, const store::RunTime& time);

// The line of one trip of the start or finish eye at `timeOfDay` (from midnight), from a timer
// that sends its trips; `number` is the timer's start number where it sends one.
QByteArray tripLine(const QString& format, bool start, const store::RunTime& timeOfDay, int number);

// What such a timer sends at a finish: the trip, and for the start-number timers the run time
// it worked out itself after it.
QByteArray finishLines(const QString& format, const store::RunTime& start,
                       const store::RunTime& finish, int number);

// A time of day from milliseconds after midnight, wrapped to one day.
store::RunTime timeOfDayFromMs(qint64 ms);

} // namespace tools
