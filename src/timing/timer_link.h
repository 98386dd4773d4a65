#pragma once

#include "serial/timer_formats/marker_format.h"

#include <QString>

namespace timing {

// The frames the big display on the same line understands.
// Text here is one character per byte (Latin-1): character 128 is byte 128.

// The receivers of the timer line live with the serial links; the screen and the tools name
// them from here.
using serial::timerDigitsFault;
using serial::timerDigitsToTime;
using serial::TimerFormat;
using serial::TimerMessage;
using serial::timerMessage;
using serial::TimerReceiver;

// The big display's frames, without the CR LF that the sender adds.
// The timer echo: character 128 and the digits exactly as the timer sent them.
QString timerEchoFrame(const QString& digits);
// The accepted run: character 136, the run time as six digits reversed, the class place
// right-aligned in three characters, the best time as six digits reversed (15 characters).
// A place above 999 shows as 999.
QString acceptedRunFrame(const QString& runTime, int classPlace, const QString& bestTime);
// The six display digits of a time text (reversed): "000" + text, its last seven characters,
// the first three and last three of those, reversed. "45.123" -> "321540".
QString displayDigits(const QString& timeText);

} // namespace timing
