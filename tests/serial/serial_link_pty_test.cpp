// The real line over a pseudo-terminal pair made by socat: end A is opened by SerialLink as a
// numbered port, end B is read and written raw with POSIX calls, as the device would.
#include "serial/link.h"
#include "serial/port_map.h"
#include "serial/serial_link.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <termios.h>
#include <unistd.h>

using serial::ErrorCode;
using serial::ReceiveEvents;
using serial::SerialError;
using serial::SerialLink;

namespace {

constexpr int kWaitMs = 5000;

// Runs the event loop until done() holds or the time is up.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// The device's end of the line, raw and non-blocking.
class RawEnd
{
public:
    ~RawEnd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool open(const QString& path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            return false;
        termios t{};
        if (tcgetattr(fd_, &t) != 0)
            return false;
        cfmakeraw(&t);
        return tcsetattr(fd_, TCSANOW, &t) == 0;
    }
    // Everything that has arrived, added to received().
    const QByteArray& pump()
    {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received_.append(buffer, n);
        }
        return received_;
    }
    bool write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        QElapsedTimer clock;
        clock.start();
        while (done < bytes.size() && clock.elapsed() < kWaitMs) {
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
        }
        return done == bytes.size();
    }
    const QByteArray& received() const { return received_; }

private:
    int fd_ = -1;
    QByteArray received_;
};

class PtyLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty())
            GTEST_SKIP() << "socat is not installed";
        ASSERT_TRUE(dir_.isValid());
        endA_ = dir_.filePath(QStringLiteral("A"));
        endB_ = dir_.filePath(QStringLiteral("B"));
        socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        socat_.start(socat, {QStringLiteral("-d"), QStringLiteral("-d"),
                             QStringLiteral("pty,raw,echo=0,link=%1").arg(endA_),
                             QStringLiteral("pty,raw,echo=0,link=%1").arg(endB_)});
        ASSERT_TRUE(socat_.waitForStarted(kWaitMs));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(endA_) && QFileInfo::exists(endB_); }))
            << "socat made no pseudo-terminals";
        serial::setPortDevice(1, endA_);
        ASSERT_TRUE(device_.open(endB_));
    }

    void TearDown() override
    {
        serial::setPortDevice(1, {});
        serial::setPortDevice(2, {});
        stopSocat();
    }

    void stopSocat()
    {
        if (socat_.state() == QProcess::NotRunning)
            return;
        socat_.terminate();
        if (!socat_.waitForFinished(kWaitMs)) {
            socat_.kill();
            socat_.waitForFinished(kWaitMs);
        }
    }

    QTemporaryDir dir_;
    QProcess socat_;
    QString endA_;
    QString endB_;
    RawEnd device_;
};

TEST_F(PtyLink, EveryByteValueCrossesBothWays)
{
    SerialLink link;
    ASSERT_TRUE(serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte));
    EXPECT_EQ(link.deviceName(), endA_);

    // Out as bytes, then as text: characters 128 to 255 go out as those byte values.
    link.output(allByteValues());
    QString everyCharacter;
    for (int i = 255; i >= 0; --i)
        everyCharacter.append(QChar(i));
    link.output(everyCharacter);
    QByteArray reversed = allByteValues();
    std::reverse(reversed.begin(), reversed.end());
    const QByteArray expectedOut = allByteValues() + reversed;
    ASSERT_TRUE(waitUntil([&] { return device_.pump().size() >= expectedOut.size(); }))
        << device_.received().size() << " bytes arrived";
    EXPECT_EQ(device_.received(), expectedOut);

    // In: read in the receive event, as the timer handler does.
    QByteArray arrived;
    int events = 0;
    QObject::connect(&link, &serial::Link::onComm, &link, [&] {
        ++events;
        arrived.append(link.input());
    });
    ASSERT_TRUE(device_.write(allByteValues()));
    ASSERT_TRUE(waitUntil([&] { return arrived.size() >= 256; }))
        << arrived.size() << " bytes arrived";
    EXPECT_EQ(arrived, allByteValues());
    EXPECT_GE(events, 1);
    const QString asText = QString::fromLatin1(arrived);
    EXPECT_EQ(asText.at(128), QChar(128));
    EXPECT_EQ(asText.at(255), QChar(255));
}

TEST_F(PtyLink, TimerMessageArrivesAsOneReadableChunk)
{
    SerialLink link;
    ASSERT_TRUE(serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte));
    QByteArray arrived;
    QObject::connect(&link, &serial::Link::onComm, &link, [&] { arrived += link.input(); });
    const QByteArray message("\x80"
                             "321540\r\n");
    ASSERT_TRUE(device_.write(message));
    ASSERT_TRUE(waitUntil([&] { return arrived.size() >= message.size(); }));
    EXPECT_EQ(arrived, message);
    EXPECT_EQ(link.inBufferCount(), 0);
}

TEST_F(PtyLink, WithoutThresholdBytesWaitUnannounced)
{
    SerialLink link;
    ASSERT_TRUE(serial::setUpPort(link, 1, "9600,N,8,1"));
    int events = 0;
    QObject::connect(&link, &serial::Link::onComm, &link, [&] { ++events; });
    ASSERT_TRUE(device_.write(QByteArray("\x11\x13")));
    ASSERT_TRUE(waitUntil([&] { return link.inBufferCount() >= 2; }));
    EXPECT_EQ(events, 0);
    EXPECT_EQ(link.input(), QByteArray("\x11\x13"));
}

TEST_F(PtyLink, MessageSentJustBeforeCloseStillGoesOut)
{
    // The registration screen's clock: open, send, close at once.
    SerialLink link;
    ASSERT_TRUE(serial::setUpPort(link, 1, "9600,N,8,2"));
    QByteArray clock;
    for (int i = 0; i < 200; ++i)
        clock += QByteArray("\x92"
                            "0321\r\n");
    link.output(clock);
    link.setPortOpen(false);
    EXPECT_FALSE(link.portOpen());
    ASSERT_TRUE(waitUntil([&] { return device_.pump().size() >= clock.size(); }))
        << device_.received().size() << " bytes arrived";
    EXPECT_EQ(device_.received(), clock);
}

TEST_F(PtyLink, MissingDeviceStaysClosedAndSendsFail)
{
    serial::setPortDevice(2, dir_.filePath(QStringLiteral("no-such-port")));
    SerialLink link;
    EXPECT_FALSE(serial::setUpPort(link, 2, "9600,N,8,1"));
    EXPECT_FALSE(link.portOpen());

    try {
        link.setPortOpen(true);
        ADD_FAILURE() << "opened a missing device";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.code(), ErrorCode::PortNotFound);
        EXPECT_TRUE(e.description().contains(QStringLiteral("no-such-port")));
    }
    try {
        link.output(QStringLiteral("Run 1= 45.123"));
        ADD_FAILURE() << "sent on a closed port";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.code(), ErrorCode::PortNotOpen);
        EXPECT_EQ(e.source(), QStringLiteral("VantorSerial"));
        EXPECT_TRUE(e.description().contains(QStringLiteral("port 2")));
    }
}

TEST_F(PtyLink, SecondLinkOnAHeldPortStaysClosed)
{
    // The registration screen's clock while the timing screen holds port 1.
    SerialLink timing;
    ASSERT_TRUE(serial::setUpPort(timing, 1, "9600,N,8,2", ReceiveEvents::EveryByte));
    SerialLink registration;
    EXPECT_FALSE(serial::setUpPort(registration, 1, "9600,N,8,2"));
    try {
        registration.setPortOpen(true);
        ADD_FAILURE() << "opened a held port";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.code(), ErrorCode::PortBusy);
    }
    EXPECT_THROW(registration.output(QByteArray("\x92"
                                                "0321\r\n")),
                 SerialError);

    timing.output(QByteArray("still mine"));
    ASSERT_TRUE(waitUntil([&] { return device_.pump().size() >= 10; }));
    EXPECT_EQ(device_.received(), QByteArray("still mine"));
}

TEST_F(PtyLink, SettingsChangeOnAnOpenLine)
{
    SerialLink link;
    ASSERT_TRUE(serial::setUpPort(link, 1, "9600,N,8,2"));
    link.setSettings(QStringLiteral("19200,N,8,1"));
    EXPECT_EQ(link.settings(), QStringLiteral("19200,N,8,1"));

    // A pseudo-terminal takes only 8 data bits without parity; a device that refuses the
    // settings leaves the line as it was.
    try {
        link.setSettings(QStringLiteral("9600,E,7,1"));
    } catch (const SerialError& e) {
        EXPECT_EQ(e.code(), ErrorCode::OpenFailed);
        EXPECT_EQ(link.settings(), QStringLiteral("19200,N,8,1"));
    }
    EXPECT_TRUE(link.portOpen());
    link.output(QByteArray("ok"));
    ASSERT_TRUE(waitUntil([&] { return device_.pump().size() >= 2; }));
    EXPECT_EQ(device_.received(), QByteArray("ok"));
}

TEST_F(PtyLink, LostDeviceClosesThePort)
{
    SerialLink link;
    ASSERT_TRUE(serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte));
    stopSocat();
    // The hang-up shows as a failed read; from then on sends report a closed line.
    ASSERT_TRUE(waitUntil([&] { return !link.portOpen(); }));
    try {
        link.output(QByteArray("\x88"
                               "321540 1 321540\r\n"));
        ADD_FAILURE() << "sent on a lost line";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.code(), ErrorCode::PortNotOpen);
    }
}

} // namespace
