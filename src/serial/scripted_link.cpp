/*
 * Stands in for a serial device in memory: bytes fed in go through the base class's arrival path,
 * sends pile up in a list, and flags set beforehand decide whether opening or sending throws. Open
 * state and receive buffer stay in the base class.
 */
#include "serial/scripted_link.h"

namespace serial {

ScriptedLink::ScriptedLink(QObject* parent) : Link(parent) {}

QString ScriptedLink::deviceName() const
{
    return QStringLiteral("scripted%1").arg(commPort());
}

bool ScriptedLink::feed(const QByteArray& chunk)
{
    if (!portOpen())
        return false;
    bytesArrived(chunk);
    return true;
}

QByteArray ScriptedLink::written() const
{
    QByteArray all;
    for (const QByteArray& w : writes_)
        all.append(w);
    return all;
}

void ScriptedLink::unplug()
{
    // Set before the loss is reported, so a lineLost() handler that tries to reopen at once
    // already finds the port missing.
    portMissing_ = true;
    deviceLost(QStringLiteral("the device went away"));
}

void ScriptedLink::openDevice(int port, const LineSettings&)
{
    const QString label = QStringLiteral("port %1 (%2)").arg(port).arg(deviceName());
    // Missing is tested before busy, so with both flags set the error is PortNotFound; only an
    // open that passes both is counted.
    if (portMissing_)
        throw SerialError(ErrorCode::PortNotFound,
                          QStringLiteral("Cannot open %1: no such device").arg(label));
    if (portBusy_)
        throw SerialError(ErrorCode::PortBusy,
                          QStringLiteral("Cannot open %1: in use or access denied").arg(label));
    ++openCount_;
}

void ScriptedLink::closeDevice() {}

void ScriptedLink::applySettings(const LineSettings&) {}

void ScriptedLink::writeDevice(const QByteArray& bytes)
{
    // After unplugAfter(2) two sends pass, taking the count 2, 1, 0, and the third fails here.
    // Going back to -1 keeps a replugged port from failing again.
    if (sendsBeforeUnplug_ == 0) {
        sendsBeforeUnplug_ = -1;
        portMissing_ = true;
        const QString label = portLabel();
        deviceLost(QStringLiteral("the device went away"));
        throw SerialError(ErrorCode::WriteFailed,
                          QStringLiteral("Cannot send on %1: the device went away").arg(label));
    }
    // A send refused by writeFails_ below still uses up one of the count.
    if (sendsBeforeUnplug_ > 0)
        --sendsBeforeUnplug_;
    if (writeFails_)
        throw SerialError(
            ErrorCode::WriteFailed,
            QStringLiteral("Cannot send on %1: the device refused the bytes").arg(portLabel()));
    writes_.append(bytes);
}

void ScriptedLink::noteCall(const QString& property, const QVariant& value)
{
    const QString text = value.typeId() == QMetaType::Bool
                             ? QString::fromLatin1(value.toBool() ? "true" : "false")
                             : value.toString();
    calls_.append(property + u'=' + text);
}

} // namespace serial
