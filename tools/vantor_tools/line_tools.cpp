/*
 * Plays the device at the far end of a serial line: it sends finish times, or start and finish
 * trips, on a schedule, or only listens, and prints what arrives in readable form. runLineTool
 * parses the options, gathers the times, opens the Device and hands it to Session::run. There a
 * single poll loop reads the line, takes typed times and sends whatever TimerPlan has due.
 * Arriving bytes go to one of two decoders, which is emptied when the line falls quiet, goes away
 * or the tool is stopped. Failures travel as ToolError to runLineTool, which turns them into exit
 * status 1.
 */
#include "vantor_tools/line_tools.h"

#include "serial/timer_formats/timer_format.h"
#include "timing/timer_link.h"
#include "vantor_tools/line_decoders.h"
#include "vantor_tools/seeded_random.h"
#include "vantor_tools/timer_lines.h"
#include "vantor_tools/tool_error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tools {

namespace {

// How long a line stays quiet before what waits on it is shown as it stands (a frame or block
// cut short by a pulled cable).
constexpr qint64 kQuietMs = 1000;
// How long a send may wait for room on the line.
constexpr int kSendWaitMs = 2000;

// Shared by the signal handler and the loop in Session::run. A volatile sig_atomic_t is a type
// that a handler may write portably.
volatile std::sig_atomic_t stopRequested = 0;

// Does no more than set the flag: printing or allocating isn't allowed in a signal handler, so the
// loop does the closing output.
extern "C" void requestStop(int)
{
    stopRequested = 1;
}

// Ctrl-C and a termination end the tool with what waits shown; the handlers are the tool's
// only while it runs.
class StopSignals
{
public:
    StopSignals()
    {
        // Cleared before the handlers go in, so that a stop from an earlier run doesn't end this
        // one and a signal arriving right after the installation isn't wiped out.
        stopRequested = 0;
        struct sigaction action = {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no restart: poll() returns at once
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    // A copy would put the old handlers back as soon as the first of the two objects is destroyed.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt_ = {};
    struct sigaction oldTerm_ = {};
};

// The tool's end of a serial line: raw, 9600 baud, 8 data bits, no parity; two stop bits on
// the timer's line, one on the log printer's.
class Device
{
public:
    // O_NOCTTY keeps the line from becoming the controlling terminal of the tool. O_NONBLOCK is
    // what lets readAll stop when nothing is left and lets write give up after a time. When the
    // open fails the constructor throws, so the destructor doesn't run on an invalid descriptor.
    Device(const QString& path, bool twoStopBits) : path_(path)
    {
        // raw file access: a serial device; the line tools open no event file.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            throw ToolError(QStringLiteral("cannot open %1: %2").arg(path, errnoText()));
        // A path that is no terminal, such as a named pipe, is used as it is, without line
        // settings.
        if (::isatty(fd_)) {
            termios t = {};
            if (tcgetattr(fd_, &t) == 0) {
                // Turns off echo, line editing and character translation and sets 8 data bits
                // without parity. With echo left on, the terminal would send received bytes back
                // to the program.
                cfmakeraw(&t);
                cfsetispeed(&t, B9600);
                cfsetospeed(&t, B9600);
                // CLOCAL ignores the modem control lines, so a cable without carrier detect works;
                // CREAD turns the receiver on.
                t.c_cflag |= CLOCAL | CREAD;
                // Set or cleared explicitly either way, because cfmakeraw leaves the stop bits as
                // the last user of the device had them.
                if (twoStopBits)
                    t.c_cflag |= CSTOPB;
                else
                    t.c_cflag &= ~tcflag_t(CSTOPB);
                tcsetattr(fd_, TCSANOW, &t);
            }
        }
    }
    ~Device() { ::close(fd_); }
    // A copy would close the same descriptor twice.
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int fd() const { return fd_; }
    const QString& path() const { return path_; }

    // Everything waiting; sets `gone` when the line hung up or failed.
    QByteArray readAll(bool& gone)
    {
        QByteArray bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, qsizetype(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A read of 0 bytes is the end of the line, and errno counts only after a negative
            // result. EAGAIN just means that nothing more is waiting. Bytes read before a failure
            // are still returned along with `gone`, so the caller has to show them before it gives
            // up.
            gone = n == 0 || errno != EAGAIN;
            return bytes;
        }
    }

    // Sends all the bytes or throws; after a throw, part of them may already be on the line. The
    // limit of kSendWaitMs runs from the start of the call and is looked at only when an attempt
    // sent nothing.
    void write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        QElapsedTimer clock;
        clock.start();
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(fd_, bytes.constData() + done, std::size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw ToolError(QStringLiteral("cannot write to %1: %2").arg(path_, errnoText()));
            if (clock.elapsed() > kSendWaitMs)
                throw ToolError(
                    QStringLiteral("cannot write to %1: the line takes nothing more").arg(path_));
            // Waits in short steps of 50 ms for room. The result isn't needed, since the loop
            // tries the write again and checks the time limit either way.
            pollfd p = {fd_, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }

    // Call it right after the failing call, before another one can change errno.
    static QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

private:
    QString path_;
    int fd_ = -1;
};

struct LineOptions
{
    QString command;
    QString port;
    QString timesFile;
    std::optional<int> random;
    double intervalSeconds = 5;
    quint64 seed = 1;
    QString format = serial::kDefaultTimerFormat;
    bool help = false;
};

// Returns the problem as text, empty when there is none. The options guarded by `timer` are
// unknown to the other command and end in the last branch.
QString parseLineOptions(const QStringList& args, LineOptions& o)
{
    o.command = args.front();
    const bool timer = o.command == u"timer-sim";
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        QString v;
        // Takes the next word into `v` and moves `i` past it; at the end of the words it returns
        // false and changes nothing.
        const auto value = [&] {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        if (a == u"--help" || a == u"-h") {
            o.help = true;
        } else if (a == u"--port") {
            if (!value())
                return QStringLiteral("--port needs a DEVICE");
            o.port = v;
        } else if (timer && a == u"--times") {
            if (!value())
                return QStringLiteral("--times needs a FILE");
            o.timesFile = v;
        } else if (timer && a == u"--random") {
            // Stays false when the value is missing, so a missing number and a malformed one share
            // one message.
            bool ok = false;
            const int n = value() ? v.toInt(&ok) : 0;
            if (!ok || n < 1 || n > 100000)
                return QStringLiteral("--random needs a number of times from 1 to 100000");
            o.random = n;
        } else if (timer && a == u"--interval") {
            bool ok = false;
            const double s = value() ? v.toDouble(&ok) : 0;
            // The range is written as a negated "inside" test so that NaN is refused too: it fails
            // every comparison, and would pass a test for below 0 or above 3600.
            if (!ok || !(s >= 0 && s <= 3600))
                return QStringLiteral("--interval needs seconds from 0 to 3600");
            o.intervalSeconds = s;
        } else if (timer && a == u"--format") {
            // The name is tried out here, so an unknown format ends as a usage message before the
            // line is opened.
            if (!value() || !serial::makeTimerFormat(v))
                return QStringLiteral("--format needs one of %1")
                    .arg(serial::timerFormatNames().join(QStringLiteral(", ")));
            o.format = v;
        } else if (timer && a == u"--seed") {
            bool ok = false;
            o.seed = value() ? v.toULongLong(&ok) : 0;
            if (!ok)
                return QStringLiteral("--seed needs a whole number");
        } else {
            return QStringLiteral("unexpected argument \"%1\" for %2").arg(a, o.command);
        }
    }
    // Comes before the checks for what is missing, so --help works without --port.
    if (o.help)
        return {};
    if (o.port.isEmpty())
        return QStringLiteral("%1 needs --port DEVICE").arg(o.command);
    if (!o.timesFile.isEmpty() && o.random)
        return QStringLiteral("give --times or --random, not both");
    return {};
}

// A time as the `timer` command takes it: seconds above 0 and below 1000.
bool isFinishTime(const QString& word)
{
    bool ok = false;
    const double t = word.toDouble(&ok);
    // Infinity and NaN are refused by these comparisons as well.
    return ok && t > 0 && t < 1000;
}

// Wall-clock time, for the reader only. The sending runs on a QElapsedTimer, so setting the system
// clock shifts the stamps but not the schedule.
QString stamp()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ");
}

// The simulated timer's plan: what goes on the line when, in milliseconds from the start.
// A timer that sends elapsed times sends each time as its run ends, one every interval; one
// with start and finish eyes sends a start every interval (later where the car would pass the
// one ahead of it, which no driver does) and the finish when its time has run, so several cars
// are on course at once; now and then a finish trip two seconds after a start when that car is
// the only one on course (a cone through the beam), which the program takes as a false trip.
class TimerPlan
{
public:
    struct Send
    {
        // Counted on the clock that Session::run starts, not from midnight.
        qint64 at = 0;
        QByteArray bytes;
        QString said;
    };

    // The seed is altered so that the draws for false trips don't repeat the ones with which
    // randomTimes made the times from the same seed. The time of day is read once here; all trip
    // times are counted from it.
    TimerPlan(const QString& format, quint64 seed)
        : format_(format), trips_(sendsStarts(format)), random_(seed ^ 0x5eed),
          dayMs_(QTime::currentTime().msecsSinceStartOfDay())
    {
    }

    // One run of `seconds`, starting at `earliest` or later.
    void add(qint64 earliest, const QString& seconds)
    {
        const store::RunTime time = store::RunTime::fromText(seconds);
        if (!trips_) {
            put({earliest, finishTimeLine(format_, time),
                 QStringLiteral("sent ") + time.format3()});
            return;
        }
        // A tick is a tenth of a millisecond: 45.123 s is 451230 ticks, or 45123 ms.
        const qint64 runMs = time.ticks() / 10;
        // Cars start in turn, and none passes the car ahead of it.
        const qint64 start = std::max({earliest, lastStart_ + 500, lastFinish_ - runMs + 500});
        lastStart_ = start;
        // Has to be worked out before lastFinish_ is overwritten below. Finishes only ever grow,
        // so if the last one is over by the time of a false trip, all earlier cars are off the
        // course.
        const bool alone = lastFinish_ <= start + 2000;
        lastFinish_ = start + runMs;
        const int number = ++cars_;
        const store::RunTime startOfDay = timeOfDayFromMs(dayMs_ + start);
        const store::RunTime finishOfDay = timeOfDayFromMs(dayMs_ + lastFinish_);
        put({start, tripLine(format_, true, startOfDay, number),
             QStringLiteral("start %1 at %2").arg(number).arg(serial::timeOfDayText(startOfDay))});
        // A random number is drawn only for a car that is alone, so the false trips depend on the
        // times and the interval as well as on the seed.
        if (alone && random_.chance(15)) {
            const store::RunTime trip = timeOfDayFromMs(dayMs_ + start + 2000);
            put({start + 2000, tripLine(format_, false, trip, number),
                 QStringLiteral("false finish trip at %1").arg(serial::timeOfDayText(trip))});
        }
        put({lastFinish_, finishLines(format_, startOfDay, finishOfDay, number),
             QStringLiteral("finish %1 at %2: %3")
                 .arg(number)
                 .arg(serial::timeOfDayText(finishOfDay), time.format3())});
    }

    bool empty() const { return plan_.empty(); }
    const Send& next() const { return plan_.front(); }
    void pop() { plan_.pop_front(); }

private:
    // Keeps the plan sorted by time, which next() relies on. Sorting is needed because a later car
    // often starts before an earlier one finishes: with sends at 0 and 60000, a start at 20500
    // goes between them. upper_bound places a send after those of the same millisecond, so equal
    // times go out in the order they were added.
    void put(Send send)
    {
        const auto at = std::upper_bound(plan_.begin(), plan_.end(), send.at,
                                         [](qint64 t, const Send& s) { return t < s.at; });
        plan_.insert(at, std::move(send));
    }

    QString format_;
    bool trips_;
    Random random_;
    qint64 dayMs_;
    // Far enough in the past that the first car is held back by nothing. Half of the minimum
    // leaves room for the subtraction in add(), which would overflow from the minimum itself.
    qint64 lastStart_ = std::numeric_limits<qint64>::min() / 2;
    qint64 lastFinish_ = std::numeric_limits<qint64>::min() / 2;
    int cars_ = 0;
    std::deque<Send> plan_;
};

// Keeps references to the options and the output stream, so both must outlive it.
class Session
{
public:
    Session(const LineOptions& o, QTextStream& out) : o_(o), out_(out), plan_(o.format, o.seed) {}

    // Returns 0 when stopped by a signal and 1 when the line went away; a failing poll or send
    // leaves as ToolError. `typed` adds standard input as a source of times.
    int run(Device& line, const QStringList& times, bool typed)
    {
        const bool timer = o_.command == u"timer-sim";
        // A local object, so the former handlers come back on every way out, a throw included.
        const StopSignals stopSignals;
        const QString format = o_.format == serial::kDefaultTimerFormat
                                   ? QString()
                                   : QStringLiteral(" (%1 format)").arg(o_.format);
        if (!timer)
            say(QStringLiteral("listening on %1 (Ctrl-C to stop)").arg(line.path()));
        else if (typed)
            say(QStringLiteral("on %1: type a time in seconds and Enter to send it "
                               "(Ctrl-C to stop)%2")
                    .arg(line.path(), format));
        else
            say(QStringLiteral("on %1: %2 times, one every %3 s%4")
                    .arg(line.path())
                    .arg(times.size())
                    .arg(o_.intervalSeconds)
                    .arg(format));

        QElapsedTimer clock;
        clock.start();
        // Time i is due no earlier than i times this: at 5 s the third one at 10000 ms. With an
        // interval of 0, plain finish times are all due at once, while starts are still spread out
        // by TimerPlan::add.
        const auto intervalMs = qint64(o_.intervalSeconds * 1000);
        for (qsizetype i = 0; i < times.size(); ++i)
            plan_.add(i * intervalMs, times[i]);
        qint64 lastArrival = 0;
        bool readStdin = typed;
        bool listed = !times.isEmpty();
        QByteArray typedText;
        while (!stopRequested) {
            const qint64 now = clock.elapsed();
            // -1 makes poll wait without limit; each deadline below can only shorten that. One
            // already past gives 0, and a distant one is cut to 60000 ms, after which the loop
            // simply goes round and works out the wait anew.
            int timeout = -1;
            const auto until = [&](qint64 at) {
                const int ms = int(std::clamp<qint64>(at - now, 0, 60000));
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            };
            if (!plan_.empty())
                until(plan_.next().at);
            if (waiting())
                until(lastArrival + kQuietMs);

            pollfd fds[2] = {{line.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            // After the end of standard input only the first descriptor is polled. A closed input
            // counts as readable all the time and would keep the loop spinning.
            const int ready = ::poll(fds, readStdin ? 2 : 1, timeout);
            // An interrupted wait is no failure: the loop condition then sees whether a stop was
            // asked for.
            if (ready < 0 && errno != EINTR)
                throw ToolError(
                    QStringLiteral("cannot wait for %1: %2").arg(line.path(), Device::errnoText()));
            // Any event counts, not only POLLIN, because poll also reports a hang-up or an error
            // unasked; readAll finds out which it is.
            if (ready > 0 && fds[0].revents != 0) {
                bool gone = false;
                const QByteArray bytes = line.readAll(gone);
                if (!bytes.isEmpty()) {
                    lastArrival = clock.elapsed();
                    show(bytes);
                }
                if (gone) {
                    // The last bytes have been fed to the decoder above, so what it still holds is
                    // the end of the stream.
                    showWaiting();
                    say(QStringLiteral("the line %1 went away").arg(line.path()));
                    return 1;
                }
            }
            if (readStdin && ready > 0 && fds[1].revents != 0) {
                char buffer[512];
                const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (n <= 0)
                    readStdin = false; // the end of what is typed: go on listening
                else
                    typedText.append(buffer, qsizetype(n));
                qsizetype lineEnd;
                // Takes one finished line per round. Once the input has ended, a last piece
                // without a newline counts as a line too.
                while ((lineEnd = typedText.indexOf('\n')) >= 0 ||
                       (!readStdin && !typedText.isEmpty())) {
                    const qsizetype cut = lineEnd >= 0 ? lineEnd : typedText.size();
                    const QString word = QString::fromLocal8Bit(typedText.first(cut)).trimmed();
                    // Removes the line with its newline. From "45.1\n50" the cut is 4, so 5
                    // characters go and "50" waits; if the input then ends, the cut is 2 and min()
                    // keeps the removal to the 2 characters there are.
                    typedText.remove(0, std::min(cut + 1, typedText.size()));
                    if (word.isEmpty())
                        continue;
                    // Due from now on, so the sending loop below can put it on the line in this
                    // same pass.
                    if (isFinishTime(word))
                        plan_.add(clock.elapsed(), word);
                    else
                        say(QStringLiteral("not sent: \"%1\" is no time in seconds above 0 and "
                                           "below 1000")
                                .arg(word));
                }
            }
            // The clock is read afresh for each send, since a write may take a while and make the
            // next one due. The line is announced only after its write succeeded, and pop() comes
            // last because next() refers into the plan.
            while (!plan_.empty() && clock.elapsed() >= plan_.next().at) {
                line.write(plan_.next().bytes);
                say(plan_.next().said);
                plan_.pop();
                // `listed` makes this message appear once, and not at all when the times are
                // typed.
                if (plan_.empty() && listed) {
                    listed = false;
                    say(QStringLiteral("all %1 times sent; still listening (Ctrl-C to stop)")
                            .arg(times.size()));
                }
            }
            if (waiting() && clock.elapsed() - lastArrival >= kQuietMs)
                showWaiting();
        }
        showWaiting();
        say(QStringLiteral("stopped"));
        return 0;
    }

private:
    bool timer() const { return o_.command == u"timer-sim"; }
    bool waiting() const { return timer() ? display_.waiting() : printer_.waiting(); }

    void say(const QString& text)
    {
        out_ << stamp() << text << "\n";
        // Flushed line by line, so the output can be followed live even through a pipe.
        out_.flush();
    }

    void showFrames(const QList<DisplayFrame>& frames)
    {
        for (const DisplayFrame& f : frames)
            say(f.text);
    }

    void showBlocks(const QList<PrinterBlock>& blocks)
    {
        for (const PrinterBlock& b : blocks) {
            say(b.summary);
            for (const QString& l : b.lines)
                out_ << "    |" << l << "\n";
            out_.flush();
        }
    }

    void show(const QByteArray& bytes)
    {
        if (timer())
            showFrames(display_.feed(bytes));
        else
            showBlocks(printer_.feed(bytes));
    }

    // Empties the decoder, so waiting() turns false and the loop no longer wakes up for the quiet
    // time.
    void showWaiting()
    {
        if (timer())
            showFrames(display_.finish());
        else
            showBlocks(printer_.finish());
    }

    const LineOptions& o_;
    QTextStream& out_;
    TimerPlan plan_;
    DisplayLineDecoder display_;
    LogPrinterDecoder printer_;
};

} // namespace

// Ask this before runLineTool, which treats any command other than timer-sim as the log printer.
bool isLineTool(const QString& command)
{
    return command == u"timer-sim" || command == u"log-printer";
}

// Returns the whole list or throws: a single bad word refuses the file before anything is sent.
QStringList readTimesFile(const QString& path)
{
    // raw file access: a list of times; the line tools open no event file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ToolError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    QStringList times;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        QString text = QString::fromUtf8(file.readLine());
        // A # starts a remark that runs to the end of the line: "45.1, 46.2 # wet" gives two
        // times. The newline that readLine keeps counts as white space in the split.
        text.truncate(text.indexOf(u'#') < 0 ? text.size() : text.indexOf(u'#'));
        for (const QString& word : text.split(separators, Qt::SkipEmptyParts)) {
            if (!isFinishTime(word))
                throw ToolError(QStringLiteral("%1: line %2: \"%3\" is no time in seconds above "
                                               "0 and below 1000")
                                    .arg(path)
                                    .arg(lineNumber)
                                    .arg(word));
            times << word;
        }
    }
    // An empty list must not get through, because runLineTool would take it as the wish to type
    // the times.
    if (times.isEmpty())
        throw ToolError(QStringLiteral("%1 holds no times").arg(path));
    return times;
}

QStringList randomTimes(int count, quint64 seed)
{
    Random rnd(seed);
    QStringList times;
    times.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int thousandths = rnd.between(35000, 75000);
        // Built from whole thousandths, so there are three decimals without rounding. The padding
        // matters: 45007 becomes 45.007, where without it the text would read 45.7.
        times << QStringLiteral("%1.%2")
                     .arg(thousandths / 1000)
                     .arg(thousandths % 1000, 3, 10, QLatin1Char('0'));
    }
    return times;
}

// `usage` goes with an error and with --help, `more` only with --help. Returns 2 for a wrong
// command line, 1 for a ToolError, else what the session returns.
int runLineTool(const QStringList& args, QTextStream& out, QTextStream& err, const char* usage,
                const char* more)
{
    LineOptions o;
    const QString problem = parseLineOptions(args, o);
    if (!problem.isEmpty()) {
        err << "vantor: " << problem << "\n\n" << usage;
        err.flush();
        return 2;
    }
    if (o.help) {
        out << usage << more;
        out.flush();
        return 0;
    }
    try {
        // The times are gathered before the device is opened, so an unreadable or bad file fails
        // without touching the line.
        QStringList times;
        if (!o.timesFile.isEmpty())
            times = readTimesFile(o.timesFile);
        else if (o.random)
            times = randomTimes(*o.random, o.seed);
        const bool typed = o.command == u"timer-sim" && times.isEmpty();
        Device line(o.port, o.command == u"timer-sim");
        Session session(o, out);
        return session.run(line, times, typed);
    } catch (const ToolError& e) {
        err << "vantor: " << e.message() << "\n";
        err.flush();
        return 1;
    }
}

} // namespace tools
