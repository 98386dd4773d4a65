#pragma once

#include "store/run_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace serial {

// One message of the timer line, or one the receiver dropped. Text is one character per byte
// (Latin-1): character 128 is byte 128.
struct TimerMessage
{
    enum class Kind {
        Time,    // a finish time (timeText); the timer worked it out
        Start,   // the start eye was tripped at timeOfDay
        Finish,  // the finish eye was tripped at timeOfDay; the program pairs it with a start
        Status,  // the timer tells of itself (a low battery, a lost signal): never a time
        Cancel,  // the timer withdraws the time it sent last
        Running, // the clock is running (a time with the running mark): never a time
    };
    Kind kind = Kind::Time;
    // For a time: the digits the big display's echo carries, least significant first ("321540"
    // for 45.123). The marker timer's exactly as received; every other format's are the ones
    // the marker timer would have sent for the same time, so the display sees the same frame.
    QString digits;
    QString timeText; // the time in seconds, "##0.000" (digits 3,2,1,5,4 -> "45.123")
    QString raw;      // the message as it arrived, through its end
    // Why it was dropped ("garbled", "overlong", "unreadable"); empty for a message that was
    // read. A dropped message gives no time: timeText is empty.
    QString fault;
    store::RunTime timeOfDay; // of a start or finish trip, from midnight
    QString channel;          // the eye as the timer names it ("A", "M1", "C0")
    QString status;           // what a status line tells ("low battery")
    QString number;           // the start number the timer gave the trip, when it gives one
};

// The receiver of one timer format: collects the bytes of the line between receive events and
// cuts them into messages. Every format keeps at most kMaxLine characters waiting, however the
// bytes are split into chunks, and hands a message out only when its end has arrived.
class TimerFormat
{
public:
    static constexpr qsizetype kMaxLine = 256;

    virtual ~TimerFormat() = default;
    // The setting's name of the format ("marker").
    virtual QString name() const = 0;
    // Whether the timer reports each trip of the start and finish eyes (the program then pairs
    // them) rather than the elapsed time of each run.
    virtual bool reportsTrips() const { return false; }
    // Adds one arrival and returns the messages it completed, oldest first.
    virtual QList<TimerMessage> receive(const QString& chunk) = 0;
    // What is waiting for the end of its message.
    virtual const QString& pending() const = 0;
    virtual void clear() = 0;
};

// Cuts an arrival at its line ends: CR LF, CR alone or LF alone, the LF of a CR LF also when it
// comes in the next arrival (`afterCr` carries that over). `piece(text)` gets what stands
// before each end and what follows the last one; `end(character)` each end, after its piece.
template <class Piece, class End>
void cutAtLineEnds(QStringView chunk, bool& afterCr, Piece&& piece, End&& end)
{
    const QChar lineFeed = QChar(10);
    const QChar carriageReturn = QChar(13);
    QStringView rest = chunk;
    while (!rest.isEmpty()) {
        if (afterCr) {
            afterCr = false;
            if (rest.front() == lineFeed) {
                rest = rest.sliced(1);
                continue;
            }
        }
        qsizetype at = 0;
        while (at < rest.size() && rest[at] != lineFeed && rest[at] != carriageReturn)
            ++at;
        if (at == rest.size()) {
            piece(rest);
            return;
        }
        piece(rest.first(at));
        const QChar endChar = rest[at];
        rest = rest.sliced(at + 1);
        end(endChar);
        afterCr = endChar == carriageReturn;
    }
}

// The format a club gets unless it chooses one: the marker timer's.
inline const QString kDefaultTimerFormat = QStringLiteral("marker");
// Every format's setting name, the default first.
QStringList timerFormatNames();
// The receiver of the named format; null for a name no format has.
std::unique_ptr<TimerFormat> makeTimerFormat(const QString& name);

// The digits the marker timer sends for a time (least significant first, at least six).
QString markerDigits(const store::RunTime& time);
// "12:14:50.8340", the way the screen and the journal show a time of day.
QString timeOfDayText(const store::RunTime& timeOfDay);
// The bytes of a line as the operator is shown them: printable characters as they are, the
// others as <0D>.
QString shownBytes(const QString& raw);

} // namespace serial
