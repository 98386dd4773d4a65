/*
 * Turns port numbers into device names by trying sources in a fixed order and reporting which one
 * answered. Choices made with setPortDevice() sit in one process-wide table, while the environment
 * and the machine's port list are read afresh on each lookup that gets that far. The same number
 * can therefore resolve differently later, for instance after an adapter is plugged in.
 */
#include "serial/port_map.h"

#include <QHash>
#include <QSerialPortInfo>
#include <algorithm>

namespace serial {

namespace {

QHash<int, QString>& chosenDevices()
{
    static QHash<int, QString> devices;
    return devices;
}

// Splits "ttyS10" into ("ttyS", 10) so that names with numbers sort by value.
std::pair<QString, qint64> nameAndNumber(const QString& name)
{
    // Walks back over the trailing digits, taking at most 15 so that the number always fits a
    // qint64.
    qsizetype digits = name.size();
    while (digits > 0 && name[digits - 1].isDigit() && name.size() - digits < 15)
        --digits;
    // A name without a number gets -1 and so sorts before the same name with 0.
    if (digits == name.size())
        return {name, -1};
    return {name.left(digits), name.mid(digits).toLongLong()};
}

QString fallbackDevice(int port)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    // Port numbers start at 1 but these device names at 0, so port 1 gives /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

QString ordinal(int port)
{
    switch (port) {
    case 1:
        return QStringLiteral("first");
    case 2:
        return QStringLiteral("second");
    default:
        return QStringLiteral("number %1").arg(port);
    }
}

} // namespace

void setPortDevice(int port, const QString& device)
{
    if (device.isEmpty())
        chosenDevices().remove(port);
    else
        chosenDevices().insert(port, device);
}

QStringList systemPortDevices()
{
    QStringList devices;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        devices.append(info.systemLocation());
    return sortedPortNames(devices);
}

QStringList sortedPortNames(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Pairs compare the text first, then the number: ("ttyS", 2) comes before ("ttyS", 10),
        // where plain text order would put "ttyS10" first.
        return nameAndNumber(a) < nameAndNumber(b);
    });
    return names;
}

ResolvedPort resolvePort(int port)
{
    const auto chosen = chosenDevices().constFind(port);
    if (chosen != chosenDevices().constEnd())
        return {*chosen, PortOrigin::CommandLine};

    const QString fromEnvironment =
        qEnvironmentVariable(QStringLiteral("VANTOR_PORT%1").arg(port).toLatin1().constData());
    // A variable that is set but empty counts as unset, and the search goes on.
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment, PortOrigin::Environment};

    const QStringList system = systemPortDevices();
    // The list starts at index 0, so with two ports found, port 2 takes system[1] and port 3 falls
    // through.
    if (port >= 1 && port <= system.size())
        return {system[port - 1], PortOrigin::System};
    return {fallbackDevice(port), PortOrigin::Fallback};
}

QString portDevice(int port)
{
    return resolvePort(port).device;
}

QStringList describePortMapping()
{
    QStringList lines;
    for (int port = 1; port <= 2; ++port) {
        const ResolvedPort r = resolvePort(port);
        QString origin;
        switch (r.origin) {
        case PortOrigin::CommandLine:
            origin = QStringLiteral("--port%1 on the command line").arg(port);
            break;
        case PortOrigin::Environment:
            origin = QStringLiteral("environment variable VANTOR_PORT%1").arg(port);
            break;
        case PortOrigin::System:
            origin = QStringLiteral("%1 serial port of this machine").arg(ordinal(port));
            break;
        case PortOrigin::Fallback:
            origin = QStringLiteral("usual name; this machine lists no %1 serial port")
                         .arg(ordinal(port));
            break;
        }
        lines.append(QStringLiteral("port %1: %2 (%3)").arg(port).arg(r.device, origin));
    }
    return lines;
}

} // namespace serial
