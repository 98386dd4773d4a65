#pragma once

#include <QList>
#include <QString>

namespace timing {

// The timer's messages on port 1 and the frames the big display on the same line understands.
// Text here is one character per byte (Latin-1): character 128 is byte 128.

// One message of the timer line, or one the receiver dropped.
struct TimerMessage
{
    QString
        digits; // what stood between the marker and the end, as received (least significant first)
    QString timeText; // the time in seconds, "##0.000" (digits 3,2,1,5,4 -> "45.123")
    QString raw;      // the message as it arrived, from its marker through its end
    // Why it was dropped ("garbled", "overlong"); empty for a time. A dropped message gives no
    // time: timeText is empty.
    QString fault;
};

// Collects the timer's bytes between receive events and cuts them into messages. A message is
// anything, the marker (character 128), the time in thousandths with its digits least
// significant first, then its end: CR LF, CR alone or LF alone, as timers send them (an LF
// right after the CR that ended a message belongs to that end). Bytes before the marker are
// dropped, and so is a line that ends without one; a marker starts a new message, so one cut off
// before its end (a cable pulled) is dropped with them. What follows the end of a message stays
// for the next one, and a chunk that completes several messages yields each in turn.
//
// A message whose digits are no time (a letter, none at all) is garbled; one
// longer than kMaxMessage characters, or whose marker the bound below pushed out, is overlong.
// Both are handed out with their fault, for the journal, and never as a time.
//
// A message is 9 characters; of a line only its last kMaxLine characters count, so line noise
// without an end never keeps more than that waiting, however the bytes are split into chunks.
class TimerReceiver
{
public:
    static constexpr QChar kMarker = QChar(0x80);
    static constexpr qsizetype kMaxLine = 256;
    static constexpr qsizetype kMaxMessage = 32;

    // Adds one arrival and returns the messages it completed, oldest first.
    QList<TimerMessage> receive(const QString& chunk);

    // What is waiting for the end of its message.
    const QString& pending() const { return buffer_; }
    void clear();

private:
    void keep(QStringView piece); // adds to what waits, keeping only what can become a message
    void endLine(QList<TimerMessage>& out, QChar end);
    QString buffer_;
    bool lostMarker_ = false; // this line had a marker that the bound pushed out
    bool afterCr_ = false;    // the last character ended a message with CR
};

// The message the timer sends for a finish time: the marker, the time in whole thousandths
// (rounded halves away from zero) least significant digit first, CR LF (or `end`). 45.123 ->
// 128 "321540" CR LF (the trailing 0 is the hundreds digit the timer always sends).
QString timerMessage(const QString& seconds, const QString& end = QStringLiteral("\r\n"));

// Why timer digits are no time ("garbled"), or an empty text when they are one: digits and
// blanks only, at least one digit, and a value a run time can hold.
QString timerDigitsFault(const QString& digits);

// "##0.000" of the time that timer digits (least significant first) stand for; garbled or
// empty digits give "0.000", never a failure.
QString timerDigitsToTime(const QString& digits);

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
