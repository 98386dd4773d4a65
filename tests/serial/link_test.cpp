/*
 * Drives the serial line code through a scripted link that records each call and each write, and
 * into which a test feeds received bytes. The set-up tests check the order of the steps and that a
 * failing step does not stop the later ones. The link tests call the operations directly, where an
 * error is thrown as a SerialError, and check how bytes are sent, how they wait in the input
 * buffer and when onComm is raised. The last test swaps the factory so that code asking for a link
 * gets a scripted one.
 */
#include "serial/link.h"
#include "serial/link_factory.h"
#include "serial/scripted_link.h"
#include "serial/serial_link.h"

#include <gtest/gtest.h>

#include <functional>

using serial::ErrorCode;
using serial::ReceiveEvents;
using serial::ScriptedLink;
using serial::SerialError;

namespace {

// Covers the values above 127 and the zero byte as well, which a text conversion could easily
// change or cut off.
QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Runs op and returns the SerialError it throws; fails the test when it throws none.
SerialError errorOf(const std::function<void()>& op)
{
    try {
        op();
    } catch (const SerialError& e) {
        return e;
    }
    ADD_FAILURE() << "no SerialError thrown";
    // The function has to return something. The failure recorded above is what marks the test,
    // since a caller that expects BadValue would accept this object.
    return SerialError(ErrorCode::BadValue, {});
}

// The order matters: the port is closed first because its number cannot change while it is open.
// The threshold comes after the open.
const QStringList kTimerSetUp = {"PortOpen=false", "CommPort=1",         "Settings=9600,N,8,2",
                                 "InputLen=0",     "OutBufferSize=1024", "PortOpen=true",
                                 "RThreshold=1"};

TEST(SetUpPort, TimerLineInOrder)
{
    ScriptedLink link;
    EXPECT_TRUE(serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte));
    EXPECT_EQ(link.calls(), kTimerSetUp);
    EXPECT_TRUE(link.portOpen());
    EXPECT_EQ(link.commPort(), 1);
    EXPECT_EQ(link.settings(), QStringLiteral("9600,N,8,2"));
    EXPECT_EQ(link.inputLen(), 0);
    EXPECT_EQ(link.outBufferSize(), 1024);
    EXPECT_EQ(link.rThreshold(), 1);
}

TEST(SetUpPort, SendOnlyLineLeavesTheThresholdAlone)
{
    ScriptedLink link;
    // Without the last argument no RThreshold step is made, so the link keeps its initial 0 and
    // raises no receive events.
    EXPECT_TRUE(serial::setUpPort(link, 2, "9600,N,8,1"));
    EXPECT_EQ(link.calls(), QStringList({"PortOpen=false", "CommPort=2", "Settings=9600,N,8,1",
                                         "InputLen=0", "OutBufferSize=1024", "PortOpen=true"}));
    EXPECT_EQ(link.rThreshold(), 0);
}

TEST(SetUpPort, ReopensAnOpenLine)
{
    ScriptedLink link;
    serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte);
    // Drops the calls of the first set-up, so that the comparison below sees only the second. The
    // open count is not cleared and reaches 2.
    link.clearCalls();
    EXPECT_TRUE(serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte));
    EXPECT_EQ(link.calls(), kTimerSetUp);
    EXPECT_EQ(link.openCount(), 2);
}

TEST(SetUpPort, IgnoresEveryErrorAndLeavesAMissingPortClosed)
{
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "missing");
        ScriptedLink link;
        busy ? link.setPortBusy(true) : link.setPortMissing(true);
        EXPECT_FALSE(serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte));
        // The steps after the failing open still ran.
        EXPECT_EQ(link.calls(), kTimerSetUp);
        EXPECT_FALSE(link.portOpen());
        // The literal is split because a hex escape takes in every hex digit that follows, so the
        // digits 321540 would become part of it. A closed port refuses the bytes and buffers none.
        EXPECT_FALSE(link.feed(QByteArray("\x80"
                                          "321540\r\n")));
        EXPECT_EQ(link.inBufferCount(), 0);
    }
}

TEST(SetUpPort, BadSettingsKeepThePreviousOnes)
{
    ScriptedLink link;
    serial::setUpPort(link, 2, "9600,N,8,1");
    // The result tells whether the port ended up open, not whether each step worked: the bad
    // parity is swallowed and the old settings stay in force.
    EXPECT_TRUE(serial::setUpPort(link, 2, "9600,Q,8,1"));
    EXPECT_EQ(link.settings(), QStringLiteral("9600,N,8,1"));
    EXPECT_TRUE(link.portOpen());
}

TEST(Link, ClosedPortSendFailsWithNumberDescriptionAndSource)
{
    ScriptedLink link;
    link.setPortMissing(true);
    serial::setUpPort(link, 2, "9600,N,8,1");

    // The set-up above swallowed the failed open, so the missing port first shows up as an error
    // when something is sent.
    const SerialError e = errorOf([&] { link.output(QStringLiteral("Run 1= 45.123")); });
    EXPECT_EQ(e.code(), ErrorCode::PortNotOpen);
    EXPECT_EQ(e.number(), 7108);
    EXPECT_EQ(e.description(), QStringLiteral("Cannot send: port 2 (scripted2) is not open"));
    EXPECT_EQ(e.source(), QStringLiteral("VantorSerial"));
    // what() is the number, a blank and the description joined together.
    EXPECT_STREQ(e.what(), "7108 Cannot send: port 2 (scripted2) is not open");
    EXPECT_TRUE(link.writes().isEmpty());

    // An empty text to a closed port is a failure too: the sender asked for a closed line.
    EXPECT_EQ(errorOf([&] { link.output(QByteArray()); }).code(), ErrorCode::PortNotOpen);
}

TEST(Link, RefusedSendFails)
{
    ScriptedLink link;
    serial::setUpPort(link, 2, "9600,N,8,1");
    // The port is open here, so the error comes from the write itself and has a different code
    // from that of a closed port.
    link.setWriteFails(true);
    const SerialError e = errorOf([&] { link.output(QByteArray("x\n")); });
    EXPECT_EQ(e.code(), ErrorCode::WriteFailed);
    EXPECT_EQ(e.source(), QStringLiteral("VantorSerial"));
    EXPECT_TRUE(e.description().contains(QStringLiteral("port 2")));
}

TEST(Link, EachBadOperationFailsAndChangesNothing)
{
    ScriptedLink link;
    serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte);
    struct Case
    {
        const char* what;
        // Each operation is held as a callable, so that it runs inside errorOf and not while the
        // table is being built.
        std::function<void()> op;
        ErrorCode code;
    };
    const Case cases[] = {
        {"port 0", [&] { link.setCommPort(0); }, ErrorCode::BadPortNumber},
        {"port 100", [&] { link.setCommPort(100); }, ErrorCode::BadPortNumber},
        {"other port while open", [&] { link.setCommPort(2); }, ErrorCode::PortAlreadyOpen},
        {"settings", [&] { link.setSettings("9600,N,8"); }, ErrorCode::BadSettings},
        {"input length", [&] { link.setInputLen(-1); }, ErrorCode::BadValue},
        {"output buffer", [&] { link.setOutBufferSize(0); }, ErrorCode::BadValue},
        {"threshold", [&] { link.setRThreshold(-1); }, ErrorCode::BadValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one link. The checks after each error prove that it left nothing behind,
        // so the next case starts from the same state.
        const SerialError e = errorOf(c.op);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_FALSE(e.description().isEmpty());
        EXPECT_TRUE(link.portOpen());
        EXPECT_EQ(link.commPort(), 1);
        EXPECT_EQ(link.settings(), QStringLiteral("9600,N,8,2"));
        EXPECT_EQ(link.inputLen(), 0);
        EXPECT_EQ(link.outBufferSize(), 1024);
        EXPECT_EQ(link.rThreshold(), 1);
    }
    // The same port number again is no change and no error.
    EXPECT_NO_THROW(link.setCommPort(1));
}

TEST(Link, TextGoesOutOneBytePerCharacter)
{
    ScriptedLink link;
    serial::setUpPort(link, 1, "9600,N,8,2");
    QString everyCharacter;
    // The first 256 characters have the same numbers as the bytes they are sent as, so the
    // expected write is simply every byte value in order.
    for (int i = 0; i < 256; ++i)
        everyCharacter.append(QChar(i));
    link.output(everyCharacter);
    // Character 136 is sent as byte 0x88, and the euro sign 0x20AC does not fit in one byte.
    link.output(QString(QChar(136)) + QStringLiteral("321540") + QChar(0x20AC));
    link.output("\x92"
                "0321\r\n");

    ASSERT_EQ(link.writes().size(), 3);
    EXPECT_EQ(link.writes()[0], allByteValues());
    // A character beyond one byte cannot go on the line; it goes out as "?".
    EXPECT_EQ(link.writes()[1], QByteArray("\x88"
                                           "321540?"));
    EXPECT_EQ(link.writes()[2], QByteArray("\x92"
                                           "0321\r\n"));
    EXPECT_EQ(link.written(), allByteValues() + QByteArray("\x88"
                                                           "321540?\x92"
                                                           "0321\r\n"));
    // The first write fills positions 0 to 255, so position 256 is the first character of the
    // second write, and it must read back as 136.
    EXPECT_EQ(link.writtenText().at(256), QChar(136));
}

TEST(Link, OnCommAfterEachArrivalThatReachesTheThreshold)
{
    ScriptedLink link;
    serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte);
    QList<QByteArray> readInHandler;
    // The handler empties the buffer each time, so each event sees just the bytes that have
    // arrived since the last one.
    QObject::connect(&link, &serial::Link::onComm, &link,
                     [&] { readInHandler.append(link.input()); });

    const QByteArray message("\x80"
                             "321540\r\n");
    // The message has 9 bytes: the lead byte, six digits, CR and LF. Pieces of three give exactly
    // three arrivals and three events.
    for (int i = 0; i < message.size(); i += 3)
        EXPECT_TRUE(link.feed(message.mid(i, 3)));
    EXPECT_EQ(readInHandler,
              QList<QByteArray>({message.mid(0, 3), message.mid(3, 3), message.mid(6, 3)}));
    EXPECT_EQ(link.inBufferCount(), 0);
}

TEST(Link, ThresholdCountsWaitingBytes)
{
    ScriptedLink link;
    serial::setUpPort(link, 1, "9600,N,8,2");
    int events = 0;
    QObject::connect(&link, &serial::Link::onComm, &link, [&] { ++events; });

    // Threshold 0: no events, but the bytes wait to be read.
    link.feed(QByteArray("ab"));
    EXPECT_EQ(events, 0);
    EXPECT_EQ(link.inBufferCount(), 2);

    // Two bytes are already waiting and count towards the new threshold: c makes three, which is
    // too few, and d makes four and raises the first event.
    link.setRThreshold(4);
    link.feed(QByteArray("c"));
    EXPECT_EQ(events, 0);
    link.feed(QByteArray("d"));
    EXPECT_EQ(events, 1);
    link.feed(QByteArray("e")); // still 4 or more waiting: raised again
    EXPECT_EQ(events, 2);
    // No handler reads here, so all five bytes are still waiting, including those that came while
    // events were off. The next read finds nothing.
    EXPECT_EQ(link.input(), QByteArray("abcde"));
    EXPECT_EQ(link.input(), QByteArray());
}

TEST(Link, InputLenLimitsOneRead)
{
    ScriptedLink link;
    serial::setUpPort(link, 1, "9600,N,8,2");
    link.feed(QByteArray("12345"));
    // Five bytes at two per read come out as 2, 2 and 1: a short remainder is handed over without
    // waiting for more.
    link.setInputLen(2);
    EXPECT_EQ(link.input(), QByteArray("12"));
    EXPECT_EQ(link.input(), QByteArray("34"));
    EXPECT_EQ(link.input(), QByteArray("5"));
    // A length of 0 removes the limit, so one read takes all the waiting bytes.
    link.setInputLen(0);
    link.feed(QByteArray("\x80\xff"));
    // Bytes above 127 must become characters 128 and 255 and not negative or replacement values.
    EXPECT_EQ(link.inputText(), QString(QChar(128)) + QChar(255));
}

TEST(Link, ReceivedBytesOutliveAReset)
{
    ScriptedLink link;
    serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte);
    link.feed(QByteArray("\x80"
                         "32"));
    // This closes and reopens the port with three bytes of a message still unread. They must stay
    // in front of the six that follow, or the message would lose its start.
    serial::setUpPort(link, 1, "9600,N,8,2", ReceiveEvents::EveryByte);
    link.feed(QByteArray("1540\r\n"));
    EXPECT_EQ(link.input(), QByteArray("\x80"
                                       "321540\r\n"));
}

TEST(LinkFactory, TestsCanSwapInScriptedLinks)
{
    QObject screen;
    {
        // The replacement factory applies only while this object lives. After the block createLink
        // gives real links again.
        serial::ScopedLinkFactory scripted(
            [](QObject* parent, const QString&) { return new ScriptedLink(parent); });
        serial::Link* link = serial::createLink(&screen, QStringLiteral("comTimer"));
        EXPECT_NE(qobject_cast<ScriptedLink*>(link), nullptr);
        // Finding the link by name under its parent shows that createLink sets both, also for
        // links made by a replacement factory.
        EXPECT_EQ(screen.findChild<ScriptedLink*>(QStringLiteral("comTimer")), link);
    }
    serial::Link* real = serial::createLink(&screen, QStringLiteral("comLogging"));
    EXPECT_NE(qobject_cast<serial::SerialLink*>(real), nullptr);
    // The parent owns both links and deletes them at the end of the test, so nothing is deleted by
    // hand.
    EXPECT_EQ(real->parent(), &screen);
    // Creating a real link does not open its port, so this check needs no serial hardware.
    EXPECT_FALSE(real->portOpen());
}

} // namespace
