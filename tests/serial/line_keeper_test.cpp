// The keeper of a screen's line, on a scripted line: a device that goes away is noticed at once,
// and the line opens again by itself, with its port and settings, once the device is back.
#include "serial/line_keeper.h"
#include "serial/scripted_link.h"
#include "support/pty_pair.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using serial::LineKeeper;
using serial::ReceiveEvents;
using serial::ScriptedLink;
using State = serial::LineKeeper::State;

namespace {

const QStringList kTimerSetUp = {"PortOpen=false", "CommPort=1",         "Settings=9600,N,8,2",
                                 "InputLen=0",     "OutBufferSize=1024", "PortOpen=true",
                                 "RThreshold=1"};

struct Keeper
{
    Keeper() : keeper(link, 1, QStringLiteral("9600,N,8,2"), ReceiveEvents::EveryByte) {}
    ScriptedLink link;
    LineKeeper keeper;
    QSignalSpy lost{&keeper, &LineKeeper::lost};
    QSignalSpy back{&keeper, &LineKeeper::back};
};

TEST(LineKeeper, ALostDeviceIsTriedAgainUntilItIsBack)
{
    Keeper k;
    ASSERT_TRUE(k.keeper.open());
    EXPECT_EQ(k.keeper.state(), State::Open);
    EXPECT_FALSE(k.keeper.retrying());
    ASSERT_TRUE(k.link.feed(QByteArray("\x80"
                                       "32")));

    k.link.unplug();
    // Noticed as the device tells it, without waiting for a send.
    EXPECT_EQ(k.keeper.state(), State::Lost);
    ASSERT_EQ(k.lost.size(), 1);
    EXPECT_EQ(k.lost.at(0).at(0).toString(), QStringLiteral("the device went away"));
    EXPECT_TRUE(k.keeper.retrying());
    EXPECT_GE(k.keeper.retryInterval(), 1000);
    EXPECT_LE(k.keeper.retryInterval(), 2000);

    // Tries while the device is away change nothing.
    k.link.clearCalls();
    ASSERT_TRUE(testkit::waitUntil([&] { return !k.link.calls().isEmpty(); }));
    EXPECT_EQ(k.keeper.state(), State::Lost);
    EXPECT_EQ(k.keeper.reason(), QStringLiteral("Cannot open port 1 (scripted1): no such device"));
    EXPECT_EQ(k.link.openCount(), 1);

    k.link.setPortMissing(false);
    k.link.clearCalls();
    ASSERT_TRUE(testkit::waitUntil([&] { return k.link.portOpen(); }));
    EXPECT_EQ(k.link.calls(), kTimerSetUp);
    EXPECT_EQ(k.keeper.state(), State::Open);
    EXPECT_FALSE(k.keeper.retrying());
    EXPECT_TRUE(k.keeper.reason().isEmpty());
    EXPECT_EQ(k.back.size(), 1);
    EXPECT_EQ(k.lost.size(), 1);
    // What had arrived before the loss is still there to be read.
    EXPECT_EQ(k.link.input(), QByteArray("\x80"
                                         "32"));
}

TEST(LineKeeper, APortMissingAtTheStartIsTriedUntilItComes)
{
    Keeper k;
    k.link.setPortMissing(true);
    EXPECT_FALSE(k.keeper.open());
    EXPECT_EQ(k.keeper.state(), State::NotOpen);
    EXPECT_TRUE(k.keeper.retrying());
    EXPECT_TRUE(k.lost.isEmpty());

    k.link.setPortMissing(false);
    ASSERT_TRUE(testkit::waitUntil([&] { return k.link.portOpen(); }));
    EXPECT_EQ(k.keeper.state(), State::Open);
    EXPECT_EQ(k.back.size(), 1);
}

TEST(LineKeeper, AReopenThatFailsCountsAsALoss)
{
    Keeper k;
    ASSERT_TRUE(k.keeper.open());
    // Gone without a word (a device that tells nothing until it is opened again).
    k.link.setPortMissing(true);
    EXPECT_FALSE(k.keeper.open());
    EXPECT_EQ(k.keeper.state(), State::Lost);
    ASSERT_EQ(k.lost.size(), 1);
    EXPECT_EQ(k.lost.at(0).at(0).toString(),
              QStringLiteral("Cannot open port 1 (scripted1): no such device"));
    EXPECT_TRUE(k.keeper.retrying());

    // A reopen by hand that works ends the tries at once.
    k.link.setPortMissing(false);
    EXPECT_TRUE(k.keeper.open());
    EXPECT_FALSE(k.keeper.retrying());
    EXPECT_EQ(k.back.size(), 1);
}

} // namespace
