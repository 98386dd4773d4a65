#pragma once

#include "serial/link.h"

#include <QSerialPort>

namespace serial {

// A line on a real serial device through QSerialPort. The port number is turned into a device
// when the port opens (see port_map.h), so a device chosen on the command line or in the
// environment is the one used.
class SerialLink : public Link
{
    Q_OBJECT

public:
    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    // The device that is open, or the one the current port number would open.
    QString deviceName() const override;

protected:
    void openDevice(int port, const LineSettings& settings) override;
    void closeDevice() override;
    void applySettings(const LineSettings& settings) override;
    void writeDevice(const QByteArray& bytes) override;

private:
    void readArrived();
    void portError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    QString openDevice_; // the device while open
    QString lostReason_; // why the device was lost, for the next send's message
};

} // namespace serial
