/*
 * Checks how a port number turns into a device name: a device set with setPortDevice() wins over
 * the variables VANTOR_PORT1 and VANTOR_PORT2, and these win over what the machine offers.
 * resolvePort() gives the device with its origin, portDevice() the device alone. Both kinds of
 * choice last for the whole process, so the fixture withdraws them after each test.
 */
#include "serial/port_map.h"

#include <gtest/gtest.h>

namespace {

// Leaves no chosen device or environment variable behind for the next test.
class PortMap : public ::testing::Test
{
protected:
    void TearDown() override
    {
        serial::setPortDevice(1, {});
        serial::setPortDevice(2, {});
        qunsetenv("VANTOR_PORT1");
        qunsetenv("VANTOR_PORT2");
    }
};

TEST_F(PortMap, CommandLineBeatsEnvironmentBeatsMachine)
{
    // A variable inherited from the run's environment would hide the machine's own answer, so it
    // goes before the first resolve.
    qunsetenv("VANTOR_PORT2");
    const serial::ResolvedPort machine = serial::resolvePort(2);
    EXPECT_TRUE(machine.origin == serial::PortOrigin::System ||
                machine.origin == serial::PortOrigin::Fallback);
    EXPECT_FALSE(machine.device.isEmpty());

    qputenv("VANTOR_PORT2", "/tmp/from-env");
    EXPECT_EQ(serial::portDevice(2), QStringLiteral("/tmp/from-env"));
    EXPECT_EQ(serial::resolvePort(2).origin, serial::PortOrigin::Environment);

    serial::setPortDevice(2, QStringLiteral("/tmp/from-cmdline"));
    EXPECT_EQ(serial::portDevice(2), QStringLiteral("/tmp/from-cmdline"));
    EXPECT_EQ(serial::resolvePort(2).origin, serial::PortOrigin::CommandLine);
    // Port 1 is its own choice.
    EXPECT_NE(serial::portDevice(1), QStringLiteral("/tmp/from-cmdline"));

    // An empty device withdraws the choice, and the variable, still set, shows through again.
    serial::setPortDevice(2, {});
    EXPECT_EQ(serial::portDevice(2), QStringLiteral("/tmp/from-env"));
}

TEST_F(PortMap, MachinePortsInNameOrderWithNumbersByValue)
{
    // Plain text order would put ttyS10 before ttyS2; by value 2 comes before 10. The USB name is
    // last because S sorts before U.
    const QStringList sorted = serial::sortedPortNames(
        {"/dev/ttyUSB0", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyS0", "/dev/ttyS1"});
    EXPECT_EQ(sorted, QStringList({"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS10",
                                   "/dev/ttyUSB0"}));

    const QStringList machine = serial::systemPortDevices();
    if (!machine.isEmpty()) {
        EXPECT_EQ(serial::portDevice(1), machine.first());
    } else {
#ifndef Q_OS_WIN
        EXPECT_EQ(serial::portDevice(1), QStringLiteral("/dev/ttyS0"));
        EXPECT_EQ(serial::portDevice(2), QStringLiteral("/dev/ttyS1"));
#endif
    }
}

TEST_F(PortMap, DescriptionNamesDeviceAndOrigin)
{
    serial::setPortDevice(1, QStringLiteral("/tmp/timer-line"));
    qputenv("VANTOR_PORT2", "/tmp/printer-line");
    const QStringList lines = serial::describePortMapping();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("port 1: /tmp/timer-line (--port1 on the command line)"));
    EXPECT_EQ(lines[1],
              QStringLiteral("port 2: /tmp/printer-line (environment variable VANTOR_PORT2)"));
}

} // namespace
