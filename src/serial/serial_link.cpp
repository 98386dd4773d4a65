#include "serial/serial_link.h"

#include "serial/port_access.h"
#include "serial/port_map.h"

#include <QFileInfo>

namespace serial {

namespace {

// How long closing waits for bytes still pending in the link to reach the device, so that a
// message sent just before a close (the clock of the registration screen) is not dropped.
constexpr int kDrainOnCloseMs = 2000;

QSerialPort::Parity toQt(Parity p)
{
    switch (p) {
    case Parity::None:
        return QSerialPort::NoParity;
    case Parity::Even:
        return QSerialPort::EvenParity;
    case Parity::Odd:
        return QSerialPort::OddParity;
    case Parity::Mark:
        return QSerialPort::MarkParity;
    case Parity::Space:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits toQt(StopBits s)
{
    switch (s) {
    case StopBits::One:
        return QSerialPort::OneStop;
    case StopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case StopBits::Two:
        return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

// Sets every value and says whether the port took them all.
bool configure(QSerialPort& port, const LineSettings& s)
{
    bool ok = port.setBaudRate(s.baudRate);
    ok = port.setParity(toQt(s.parity)) && ok;
    ok = port.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)) && ok;
    ok = port.setStopBits(toQt(s.stopBits)) && ok;
    ok = port.setFlowControl(QSerialPort::NoFlowControl) && ok;
    return ok;
}

} // namespace

SerialLink::SerialLink(QObject* parent) : Link(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialLink::readArrived);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialLink::portError);
}

SerialLink::~SerialLink()
{
    if (port_.isOpen())
        closeDevice();
}

QString SerialLink::deviceName() const
{
    return port_.isOpen() ? openDevice_ : portDevice(commPort());
}

void SerialLink::openDevice(int port, const LineSettings& settings)
{
    const QString device = portDevice(port);
    const QString label = QStringLiteral("port %1 (%2)").arg(port).arg(device);
#ifndef Q_OS_WIN // COM ports are no files there
    if (!QFileInfo::exists(device))
        throw SerialError(ErrorCode::PortNotFound,
                          QStringLiteral("Cannot open %1: no such device").arg(label));
#endif

    port_.setPortName(device);
    configure(port_, settings);
    if (!port_.open(QIODevice::ReadWrite)) {
        const QString reason = port_.errorString();
        const QSerialPort::SerialPortError error = port_.error();
        port_.clearError();
        if (error == QSerialPort::DeviceNotFoundError)
            throw SerialError(ErrorCode::PortNotFound,
                              QStringLiteral("Cannot open %1: %2").arg(label, reason));
        // Qt counts a refused open and a held device alike; only the first is told to join the
        // group that owns the serial ports.
        if (error == QSerialPort::PermissionError && lacksPortAccess(device))
            throw SerialError(
                ErrorCode::AccessDenied,
                QStringLiteral("Cannot open %1: %2").arg(label, accessDeniedReason()));
        if (error == QSerialPort::PermissionError)
            throw SerialError(
                ErrorCode::PortBusy,
                QStringLiteral("Cannot open %1: in use or access denied (%2)").arg(label, reason));
        throw SerialError(ErrorCode::OpenFailed,
                          QStringLiteral("Cannot open %1: %2").arg(label, reason));
    }
    // Opening applies the settings; check that the device really took them.
    if (!configure(port_, settings)) {
        const QString reason = port_.errorString();
        port_.close();
        port_.clearError();
        throw SerialError(ErrorCode::OpenFailed,
                          QStringLiteral("Cannot open %1 with the settings %2: %3")
                              .arg(label, formatSettings(settings), reason));
    }
    openDevice_ = device;
    lostReason_.clear();
}

void SerialLink::closeDevice()
{
    if (port_.bytesToWrite() > 0)
        port_.waitForBytesWritten(kDrainOnCloseMs);
    port_.close();
    port_.clearError();
    openDevice_.clear();
}

void SerialLink::applySettings(const LineSettings& settings)
{
    if (!configure(port_, settings)) {
        const QString reason = port_.errorString();
        port_.clearError();
        configure(port_, lineSettings()); // back to what the line had
        throw SerialError(ErrorCode::OpenFailed,
                          QStringLiteral("The settings %1 cannot be used on %2: %3")
                              .arg(formatSettings(settings), portLabel(), reason));
    }
}

void SerialLink::writeDevice(const QByteArray& bytes)
{
    if (port_.write(bytes) != bytes.size()) {
        const QString reason = port_.errorString();
        port_.clearError();
        throw SerialError(ErrorCode::WriteFailed,
                          QStringLiteral("Cannot send on %1: %2").arg(portLabel(), reason));
    }
    // Hand the bytes to the device now rather than when the event loop next runs, so a long
    // command's lines go out as they are made, and a device error shows on this send.
    port_.flush();
    if (!port_.isOpen())
        throw SerialError(ErrorCode::WriteFailed,
                          QStringLiteral("Cannot send on %1: %2").arg(portLabel(), lostReason_));
    if (port_.error() == QSerialPort::WriteError) {
        const QString reason = port_.errorString();
        port_.clearError();
        throw SerialError(ErrorCode::WriteFailed,
                          QStringLiteral("Cannot send on %1: %2").arg(portLabel(), reason));
    }
}

void SerialLink::readArrived()
{
    bytesArrived(port_.readAll());
}

void SerialLink::portError(QSerialPort::SerialPortError error)
{
    // A hung-up or vanished device (a USB adapter pulled out, the other end of a
    // pseudo-terminal gone) reports read or resource errors over and over while it stays open:
    // close it. Later sends then report a closed port.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) &&
        port_.isOpen()) {
        // Qt's words alone are the last system error ("Resource temporarily unavailable"),
        // which does not tell the crew what happened.
        lostReason_ = QStringLiteral("the device went away (%1)").arg(port_.errorString());
        port_.close();
        port_.clearError();
        openDevice_.clear();
        deviceLost(lostReason_);
    }
}

} // namespace serial
