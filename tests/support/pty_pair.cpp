/*
 * Gives serial tests a line without hardware: socat links two pseudo-terminals, the program opens
 * one by its path and the test reads and writes the other through a raw descriptor. start() must
 * succeed before far() is pumped or written, since it is what opens that descriptor. Waiting for
 * the pair runs the event loop, while RawEnd's own reads and writes bypass it.
 */
#include "support/pty_pair.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace testkit {

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        // Wakes the loop after 5 ms so done() is polled again even when no event arrives.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

RawEnd::~RawEnd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RawEnd::open(const QString& path)
{
    // A pair started again is a new line: the old end and what came on it go.
    if (fd_ >= 0)
        ::close(fd_);
    received_.clear();
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        return false;
    termios t{};
    if (tcgetattr(fd_, &t) != 0)
        return false;
    cfmakeraw(&t);
    return tcsetattr(fd_, TCSANOW, &t) == 0;
}

const QByteArray& RawEnd::pump()
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // Non-blocking: an empty line gives -1 (EAGAIN), which ends the loop just as end of file
        // does.
        if (n <= 0)
            break;
        received_.append(buffer, n);
    }
    return received_;
}

bool RawEnd::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    QElapsedTimer clock;
    clock.start();
    // A full line (EAGAIN) is retried until kPtyWaitMs is up; a partial write resumes at `done`.
    while (done < bytes.size() && clock.elapsed() < kPtyWaitMs) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
    return done == bytes.size();
}

QString PtyPair::socat()
{
    return QStandardPaths::findExecutable(QStringLiteral("socat"));
}

QString PtyPair::start(const QString& folder, const QString& name)
{
    const QString program = socat();
    if (program.isEmpty())
        return QStringLiteral("socat is not installed");
    endA_ = folder + QLatin1Char('/') + name + QStringLiteral("-A");
    const QString endB = folder + QLatin1Char('/') + name + QStringLiteral("-B");
    socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    socat_.start(program, {QStringLiteral("pty,raw,echo=0,link=%1").arg(endA_),
                           QStringLiteral("pty,raw,echo=0,link=%1").arg(endB)});
    if (!socat_.waitForStarted(kPtyWaitMs))
        return QStringLiteral("socat did not start");
    // socat runs before its links exist; exists() follows a link, so a dangling one does not
    // count.
    if (!waitUntil([&] { return QFileInfo::exists(endA_) && QFileInfo::exists(endB); }))
        return QStringLiteral("socat made no pseudo-terminals");
    if (!far_.open(endB))
        return QStringLiteral("cannot open ") + endB;
    return {};
}

void PtyPair::stop()
{
    // Lets the destructor call this again after an explicit stop().
    if (socat_.state() == QProcess::NotRunning)
        return;
    socat_.terminate();
    if (!socat_.waitForFinished(kPtyWaitMs)) {
        socat_.kill();
        socat_.waitForFinished(kPtyWaitMs);
    }
}

} // namespace testkit
