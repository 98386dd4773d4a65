#pragma once

#include "serial/timer_formats/timer_format.h"

#include <optional>

namespace serial {

// The formats whose messages are lines of text: a line ends with CR, LF or CR LF (an LF right
// after the CR that ended a line belongs to that end, also in the next arrival); empty lines
// are skipped. A line longer than kMaxLine characters is unreadable: only its last kMaxLine
// characters are kept, for the operator to see.
class TextLineFormat : public TimerFormat
{
public:
    QList<TimerMessage> receive(const QString& chunk) override;
    const QString& pending() const override { return buffer_; }
    void clear() override;

protected:
    // What a whole line (without its end) says; `m.raw` holds the line with its end already.
    virtual void read(const QString& line, TimerMessage& m) const = 0;

private:
    void endLine(QList<TimerMessage>& out, QChar end);
    QString buffer_;
    bool overlong_ = false;
    bool afterCr_ = false;
};

// Elapsed time per finish as text: "45.123", "A 45.123", "B45.12" (a lane or channel letter
// before it), ended by CR, LF or both; "45.12*" or "45.12+" while the clock still runs;
// "RESET", "IGNORE" or "CLEAR" (after a lane letter or not) withdraws the last time.
class ElapsedFormat : public TextLineFormat
{
public:
    QString name() const override { return QStringLiteral("elapsed"); }

protected:
    void read(const QString& line, TimerMessage& m) const override;
};

// One trip per line: the eye's letter and the time of day as nine digits hhmmssfff, CR
// ("A121450834" is the start eye at 12:14:50.834). A is the start eye, B the finish eye; L
// tells of a low battery, S of a lost signal, E of an error (its code after it); any other
// letter is a status line shown as it came.
class EyeLetterFormat : public TextLineFormat
{
public:
    QString name() const override { return QStringLiteral("eye-letter"); }
    bool reportsTrips() const override { return true; }

protected:
    void read(const QString& line, TimerMessage& m) const override;
};

// One trip per fixed-width line of 30 characters: "T ", the channel in two columns ("1 " or
// "M1" the start, "2 " or "M2" the finish, M for the hand key), a blank, the time of day
// hh:mm:ss.ffff, blanks to the 30th column, CR. A line starting "S " is the timer's status (its
// text after it); another channel's trip is shown, never timed.
class Fixed30Format : public TextLineFormat
{
public:
    QString name() const override { return QStringLiteral("fixed-30"); }
    bool reportsTrips() const override { return true; }

protected:
    void read(const QString& line, TimerMessage& m) const override;
};

// One trip per line with the timer's start number: "0012 C1 12:14:50.8340 01" (start number,
// channel C0 the start or C1 the finish, time of day, group), CR; "0012 RT 00:00:45.1230 01" is
// the run time the timer worked out itself. `runTimes`: the run-time lines give the times
// (start-number-rt) and the trips are only shown; else the trips are paired and the run-time
// lines only shown (start-number).
class StartNumberFormat : public TextLineFormat
{
public:
    explicit StartNumberFormat(bool runTimes) : runTimes_(runTimes) {}
    QString name() const override
    {
        return runTimes_ ? QStringLiteral("start-number-rt") : QStringLiteral("start-number");
    }
    bool reportsTrips() const override { return !runTimes_; }

protected:
    void read(const QString& line, TimerMessage& m) const override;

private:
    bool runTimes_;
};

// hh, mm, ss and the fraction's digits (1 to 4 of them) as a time from midnight; none when a
// field is out of range (25 hours, 61 minutes).
std::optional<store::RunTime> clockTime(QStringView hours, QStringView minutes, QStringView seconds,
                                        QStringView fraction);
// Fills a time message from a time.
void setTime(TimerMessage& m, const store::RunTime& time);
// Marks the message unreadable.
void setUnreadable(TimerMessage& m);

} // namespace serial
