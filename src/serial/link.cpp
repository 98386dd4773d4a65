/*
 * Keeps the device-independent state of a serial line: port, settings, open flag, receive buffer
 * and the reasons an open failed. Setters check their value before storing it and throw
 * SerialError on a bad one, so a refused value leaves the old one in force. Device work goes
 * through openDevice, closeDevice, applySettings and writeDevice, while incoming bytes enter by
 * bytesArrived and wait until input() takes them. setUpPort runs the whole opening sequence and
 * turns its errors into a plain result.
 */
#include "serial/link.h"

#include "serial/port_access.h"

namespace serial {

Link::Link(QObject* parent) : QObject(parent) {}

// A subclass closes its own device in its destructor; the base cannot call it by then.
Link::~Link() = default;

void Link::setPortOpen(bool open)
{
    noteCall(QStringLiteral("PortOpen"), open);
    if (open == open_)
        return;
    if (open) {
        try {
            openDevice(commPort_, settings_);
        } catch (const SerialError& e) {
            // The screens ignore a failed open and tell it at the next send; a device this
            // account may not use keeps its reason for that message.
            refusedReason_ = e.code() == ErrorCode::AccessDenied ? accessDeniedReason() : QString();
            openFailure_ = e.description();
            throw;
        }
        refusedReason_.clear();
        openFailure_.clear();
        // Set only after openDevice returns, so a throwing open leaves the line closed and can be
        // tried again.
        open_ = true;
    } else {
        closeDevice();
        open_ = false;
    }
}

void Link::setCommPort(int port)
{
    noteCall(QStringLiteral("CommPort"), port);
    if (port < 1 || port > kMaxPort)
        throw SerialError(ErrorCode::BadPortNumber,
                          QStringLiteral("There is no serial port %1").arg(port));
    // Choosing the current port again is accepted while open; only a change needs the line closed
    // first.
    if (open_ && port != commPort_)
        throw SerialError(
            ErrorCode::PortAlreadyOpen,
            QStringLiteral("Close %1 before choosing port %2").arg(portLabel()).arg(port));
    commPort_ = port;
}

void Link::setSettings(const QString& text)
{
    noteCall(QStringLiteral("Settings"), text);
    const auto parsed = parseSettings(text);
    if (!parsed)
        throw SerialError(ErrorCode::BadSettings,
                          QStringLiteral("The line settings \"%1\" are not valid (expected "
                                         "speed,parity,data bits,stop bits such as 9600,N,8,1)")
                              .arg(text));
    // An open device takes the settings before they are stored: if applySettings throws, settings_
    // still holds the previous ones.
    if (open_)
        applySettings(*parsed);
    settings_ = *parsed;
}

void Link::setInputLen(int length)
{
    noteCall(QStringLiteral("InputLen"), length);
    if (length < 0)
        throw SerialError(ErrorCode::BadValue,
                          QStringLiteral("The read length %1 is not valid").arg(length));
    inputLen_ = length;
}

void Link::setOutBufferSize(int size)
{
    noteCall(QStringLiteral("OutBufferSize"), size);
    if (size < 1)
        throw SerialError(ErrorCode::BadValue,
                          QStringLiteral("The output buffer size %1 is not valid").arg(size));
    outBufferSize_ = size;
}

void Link::setRThreshold(int threshold)
{
    noteCall(QStringLiteral("RThreshold"), threshold);
    if (threshold < 0)
        throw SerialError(ErrorCode::BadValue,
                          QStringLiteral("The receive threshold %1 is not valid").arg(threshold));
    rThreshold_ = threshold;
}

// Takes bytes out of the buffer, oldest first. A read length of 0 means everything; with length 4
// and 10 bytes waiting, 4 are returned and 6 stay for the next call.
QByteArray Link::input()
{
    if (inputLen_ == 0 || inputLen_ >= received_.size()) {
        QByteArray all;
        all.swap(received_);
        return all;
    }
    QByteArray part = received_.left(inputLen_);
    received_.remove(0, inputLen_);
    return part;
}

void Link::output(const QByteArray& bytes)
{
    if (!open_) {
        QString description = QStringLiteral("Cannot send: %1 is not open").arg(portLabel());
        if (!refusedReason_.isEmpty())
            description += QStringLiteral(": ") + refusedReason_;
        throw SerialError(ErrorCode::PortNotOpen, description);
    }
    if (bytes.isEmpty())
        return;
    writeDevice(bytes);
}

void Link::output(const QString& text)
{
    output(text.toLatin1());
}

// Does nothing here. The setters call it before their checks, so an override also sees values that
// are then refused.
void Link::noteCall(const QString&, const QVariant&) {}

void Link::bytesArrived(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    received_.append(bytes);
    // Counts all unread bytes, not just this batch: with threshold 5, batches of 3 and 2 raise
    // onComm once, at the second. Threshold 0 keeps it silent.
    if (rThreshold_ >= 1 && received_.size() >= rThreshold_)
        emit onComm();
}

void Link::deviceLost(const QString& reason)
{
    if (!open_)
        return;
    // Cleared before the signal, so listeners find the line closed and a repeated report is
    // ignored. Bytes already received stay readable.
    open_ = false;
    emit lineLost(reason);
}

QString Link::portLabel() const
{
    const QString device = deviceName();
    if (device.isEmpty())
        return QStringLiteral("port %1").arg(commPort_);
    return QStringLiteral("port %1 (%2)").arg(commPort_).arg(device);
}

bool setUpPort(Link& link, int port, const QString& settings, ReceiveEvents events)
{
    // Each step on its own: a failing one must not keep the later ones from running.
    const auto ignoringErrors = [](auto&& step) {
        try {
            step();
        } catch (const SerialError&) {
        }
    };
    // Closing comes first because setCommPort refuses to change the port of an open line, and
    // setPortOpen(true) would return without reopening the device.
    ignoringErrors([&] { link.setPortOpen(false); });
    ignoringErrors([&] { link.setCommPort(port); });
    ignoringErrors([&] { link.setSettings(settings); });
    ignoringErrors([&] { link.setInputLen(0); });
    ignoringErrors([&] { link.setOutBufferSize(1024); });
    ignoringErrors([&] { link.setPortOpen(true); });
    if (events == ReceiveEvents::EveryByte)
        ignoringErrors([&] { link.setRThreshold(1); });
    return link.portOpen();
}

} // namespace serial
