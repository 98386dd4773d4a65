#pragma once

#include "serial/timer_formats/timer_format.h"

namespace serial {

// The marker timer: a message is the marker (character 128), the time in thousandths with its
// digits least significant first, then its end: CR LF, CR alone or LF alone, as timers send
// them (an LF right after the CR that ended a message belongs to that end). Bytes before the
// marker are dropped, and so is a line that ends without one; a marker starts a new message, so
// one cut off before its end (a cable pulled) is dropped with them. What follows the end of a
// message stays for the next one, and a chunk that completes several messages yields each in
// turn.
//
// A message whose digits are no time (a letter, none at all) is garbled; one
// longer than kMaxMessage characters, or whose marker the bound below pushed out, is overlong.
// Both are handed out with their fault, for the journal, and never as a time.
//
// A message is 9 characters; of a line only its last kMaxLine characters count, so line noise
// without an end never keeps more than that waiting, however the bytes are split into chunks.
class TimerReceiver : public TimerFormat
{
public:
    static constexpr QChar kMarker = QChar(0x80);
    static constexpr qsizetype kMaxMessage = 32;

    QString name() const override { return kDefaultTimerFormat; }
    QList<TimerMessage> receive(const QString& chunk) override;
    const QString& pending() const override { return buffer_; }
    void clear() override;

private:
    void keep(QStringView piece); // adds to what waits, keeping only what can become a message
    void endLine(QList<TimerMessage>& out, QChar end);
    QString buffer_;
    bool lostMarker_ = false; // this line had a marker that the bound pushed out
    bool afterCr_ = false;    // the last character ended a message with CR
};

// The message the marker timer sends for a finish time: the marker, the time in whole
// thousandths (rounded halves away from zero) least significant digit first, CR LF (or `end`).
// 45.123 -> 128 "321540" CR LF (the trailing 0 is the hundreds digit the timer always sends).
QString timerMessage(const QString& seconds, const QString& end = QStringLiteral("\r\n"));

// Why timer digits are no time ("garbled"), or an empty text when they are one: digits and
// blanks only, at least one digit, and a value a run time can hold.
QString timerDigitsFault(const QString& digits);

// "##0.000" of the time that timer digits (least significant first) stand for; garbled or
// empty digits give "0.000", never a failure.
QString timerDigitsToTime(const QString& digits);

} // namespace serial
