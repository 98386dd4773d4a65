// The real line over a pseudo-terminal pair made by socat: end A is opened by SerialLink as a
// numbered port, end B is read and written raw with POSIX calls, as the device would.
#include "serial/link.h"
#include "serial/port_map.h"
#include "serial/serial_link.h"
#include "support/pty_pair.h"
#include "support/without_root.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>

using serial::ErrorCode;
using serial::ReceiveEvents;
using serial::SerialError;
using serial::SerialLink;

namespace {

using testkit::PtyPair;
using testkit::RawEnd;
using testkit::waitUntil;
constexpr int kWaitMs = testkit::kPtyWaitMs;

// Holds 0 to 255 in order, so it includes NUL, carriage return, line feed and the flow control
// characters, which a terminal not in raw mode may change or swallow.
QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// The device's end of the line, raw and non-blocking.
class PtyLink : public ::testing::Test
{
protected:
    // The skip and the failed asserts return from here at once, but the test framework still calls
    // TearDown(), so stop() must also cope with a pair that was never started.
    void SetUp() override
    {
        if (PtyPair::socat().isEmpty())
            GTEST_SKIP() << "socat is not installed";
        ASSERT_TRUE(dir_.isValid());
        const QString failed = pair_.start(dir_.path(), QStringLiteral("line"));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        endA_ = pair_.programEnd();
        serial::setPortDevice(1, endA_);
    }

    void TearDown() override
    {
        serial::setPortDevice(1, {});
        serial::setPortDevice(2, {});
        pair_.stop();
    }

    // Ends the pair in the middle of a test; TearDown() then calls stop() a second time.
    void stopSocat() { pair_.stop(); }

    QTemporaryDir dir_;
    PtyPair pair_;
    QString endA_;
    // Bound when the fixture is built, before start() runs, so pair_ has to be declared above it.
    // dir_ stands above both and is therefore removed last, after the pair that was started in it.
    RawEnd& device_ = pair_.far();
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
    // The characters count down so that the two halves differ: 0 to 255, then 255 to 0, 512 bytes
    // in all. Sent as UTF-8 the text alone would take 384 bytes, two for each character from 128
    // up.
    link.output(everyCharacter);
    QByteArray reversed = allByteValues();
    std::reverse(reversed.begin(), reversed.end());
    const QByteArray expectedOut = allByteValues() + reversed;
    // The bytes may come in several pieces, so the wait is for the total size. With >= a surplus
    // byte also ends the wait and then fails the comparison, instead of running into the time
    // limit.
    ASSERT_TRUE(waitUntil([&] { return device_.pump().size() >= expectedOut.size(); }))
        << device_.received().size() << " bytes arrived";
    EXPECT_EQ(device_.received(), expectedOut);

    // In: read in the receive event, as the timer handler does.
    QByteArray arrived;
    int events = 0;
    // Connected before the device writes, so that no receive event is missed. Each event takes
    // whatever input() has at that moment, which may be one byte or many.
    QObject::connect(&link, &serial::Link::onComm, &link, [&] {
        ++events;
        arrived.append(link.input());
    });
    ASSERT_TRUE(device_.write(allByteValues()));
    ASSERT_TRUE(waitUntil([&] { return arrived.size() >= 256; }))
        << arrived.size() << " bytes arrived";
    EXPECT_EQ(arrived, allByteValues());
    // How many events 256 bytes cause depends on how they are grouped on arrival, so only the
    // lower limit is certain.
    EXPECT_GE(events, 1);
    // Latin-1 gives each byte the character of the same number, 0x80 becoming QChar(128). Read as
    // UTF-8, these single high bytes would not be valid text.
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
    // The literal is split because a hex escape takes in every hex digit after it: written in one
    // piece, 0x80 and 321540 would be one number too large for a char. The message is 1 + 6 + 2 =
    // 9 bytes.
    const QByteArray message("\x80"
                             "321540\r\n");
    ASSERT_TRUE(device_.write(message));
    ASSERT_TRUE(waitUntil([&] { return arrived.size() >= message.size(); }));
    EXPECT_EQ(arrived, message);
    // The handler has taken everything, so nothing is left over to be put in front of the next
    // message.
    EXPECT_EQ(link.inBufferCount(), 0);
}

TEST_F(PtyLink, WithoutThresholdBytesWaitUnannounced)
{
    SerialLink link;
    // Without the last argument arriving bytes raise no onComm; they stay in the buffer, counted
    // by inBufferCount(), until input() takes them.
    ASSERT_TRUE(serial::setUpPort(link, 1, "9600,N,8,1"));
    int events = 0;
    QObject::connect(&link, &serial::Link::onComm, &link, [&] { ++events; });
    // These two are XON and XOFF. With software flow control on the line they would be taken as
    // signals and never reach the buffer.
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
    // 200 messages of 7 bytes make 1400 bytes. The device end is first pumped after the close, so
    // the output has to arrive although the link that sent it is already shut.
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
    // A name in the test's own new folder, so no device of the machine can answer to it.
    serial::setPortDevice(2, dir_.filePath(QStringLiteral("no-such-port")));
    SerialLink link;
    EXPECT_FALSE(serial::setUpPort(link, 2, "9600,N,8,1"));
    EXPECT_FALSE(link.portOpen());

    // setUpPort() reports the failure only as false. Opening the same link again by hand gives the
    // reason, as an exception with a code and a text naming the device.
    try {
        link.setPortOpen(true);
        // Records the failure without leaving the test, so the send below is still checked.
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

TEST_F(PtyLink, DeviceThisAccountMayNotUseTellsItToJoinDialout)
{
    // The terminal itself, not the link to it in the test's own folder, and no one's rights.
    const QString device = QFileInfo(endA_).canonicalFilePath();
    ASSERT_FALSE(device.isEmpty());
    // Root may open a device whatever its mode is, so taking away the rights has an effect only
    // together with the change of account below.
    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0), 0);
    serial::setPortDevice(1, device);
    SerialLink link;
    {
        const testkit::WithoutRoot asAnotherUser;
        ASSERT_TRUE(asAnotherUser.ok());
        // The effective user is the one whose rights count in an open, so the expected message has
        // to name that account and not the real user.
        const passwd* self = ::getpwuid(::geteuid());
        ASSERT_NE(self, nullptr);
        const QString account = QString::fromLocal8Bit(self->pw_name);
        // A single arg() fills both places marked %1, so the account stands in the sentence and
        // again in the command.
        const QString advice =
            QStringLiteral("permission denied: the account \"%1\" must be in the "
                           "group \"dialout\" to open serial ports (sudo adduser "
                           "%1 dialout, then log out and in again)")
                .arg(account);

        EXPECT_FALSE(serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte));
        try {
            link.setPortOpen(true);
            ADD_FAILURE() << "opened a device without the right to";
        } catch (const SerialError& e) {
            EXPECT_EQ(e.code(), ErrorCode::AccessDenied);
            EXPECT_EQ(e.description(),
                      QStringLiteral("Cannot open port 1 (%1): %2").arg(device, advice));
        }
        // The screens ignore the failed open; the operator reads why at the next send.
        try {
            link.output(QByteArray("\x80"
                                   "321540\r\n"));
            ADD_FAILURE() << "sent on a closed port";
        } catch (const SerialError& e) {
            EXPECT_EQ(e.code(), ErrorCode::PortNotOpen);
            EXPECT_EQ(
                e.description(),
                QStringLiteral("Cannot send: port 1 (%1) is not open: %2").arg(device, advice));
        }
    }

    // Once the account may use it, the same link opens, and a send says nothing of the past.
    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0600), 0);
    // The failed attempts must leave the link usable: it is set up again, not made anew.
    ASSERT_TRUE(serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte));
    link.output(QByteArray("ok"));
    ASSERT_TRUE(waitUntil([&] { return device_.pump().size() >= 2; }));
    // Exactly these two bytes also show that the message refused earlier was not kept and sent
    // after the open.
    EXPECT_EQ(device_.received(), QByteArray("ok"));
}

TEST_F(PtyLink, SecondLinkOnAHeldPortStaysClosed)
{
    // The registration screen's clock while the timing screen holds port 1.
    SerialLink timing;
    ASSERT_TRUE(serial::setUpPort(timing, 1, "9600,N,8,2", ReceiveEvents::EveryByte));
    SerialLink registration;
    // Both links are in the same process and use the same device, and the second is still refused.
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

    // The refused open and send must not disturb the holder. The device gets these 10 bytes and
    // nothing of the other link's clock.
    timing.output(QByteArray("still mine"));
    ASSERT_TRUE(waitUntil([&] { return device_.pump().size() >= 10; }));
    EXPECT_EQ(device_.received(), QByteArray("still mine"));
}

TEST_F(PtyLink, SettingsChangeOnAnOpenLine)
{
    SerialLink link;
    ASSERT_TRUE(serial::setUpPort(link, 1, "9600,N,8,2"));
    // The line stays open while its settings change; the new text can be read back at once.
    link.setSettings(QStringLiteral("19200,N,8,1"));
    EXPECT_EQ(link.settings(), QStringLiteral("19200,N,8,1"));

    // A pseudo-terminal takes only 8 data bits without parity; a device that refuses the
    // settings leaves the line as it was.
    try {
        // Either result passes, so no failure is recorded after this call. If the settings are
        // refused, settings() must go on giving the last ones accepted, 19200,N,8,1, and in both
        // cases the line stays open and still sends.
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
    // Nothing is sent before the wait, so the link has to notice the loss by itself and not
    // through a failed write.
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
