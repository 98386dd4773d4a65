#pragma once

#include <QString>
#include <QStringList>

namespace serial {

// Where a port number's device name came from.
enum class PortOrigin {
    CommandLine, // setPortDevice(), from --port1 / --port2
    Environment, // VANTOR_PORT1, VANTOR_PORT2, ...
    System,      // the n-th serial port of this machine, by name
    Fallback,    // the machine lists too few ports: the usual name of the n-th one
};

struct ResolvedPort
{
    QString device; // what the link opens, e.g. "/dev/ttyS0"
    PortOrigin origin = PortOrigin::Fallback;
};

// Sets the device for a port number for the rest of the run; main() calls it for --port1 and
// --port2. An empty device removes the choice again.
void setPortDevice(int port, const QString& device);

// The device that port number `port` resolves to, in this order: the device set by
// setPortDevice(), the environment variable VANTOR_PORT<port>, the port-th entry of the
// machine's serial ports sorted by name (QSerialPortInfo), and failing that the usual name
// ("/dev/ttyS<port-1>", "COM<port>").
ResolvedPort resolvePort(int port);
QString portDevice(int port);

// The machine's serial ports (system locations), sorted by name with numbers in order, so
// that ttyS2 comes before ttyS10.
QStringList systemPortDevices();
// The same order for any list of device names.
QStringList sortedPortNames(QStringList names);

// One line per port 1 and 2 for diagnostics: "port 1: /dev/ttyS0 (first serial port of this
// machine)".
QStringList describePortMapping();

} // namespace serial
