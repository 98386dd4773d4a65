#pragma once

#include <QString>
#include <stdexcept>

namespace serial {

// Error numbers of the serial layer. They are ours; callers show the number, never test for
// a particular one except through these names.
enum class ErrorCode : int {
    BadSettings = 7101,     // the line settings text cannot be read
    BadPortNumber = 7102,   // no such port number
    BadValue = 7103,        // InputLen, OutBufferSize or RThreshold out of range
    PortAlreadyOpen = 7104, // the port number cannot change while the port is open
    PortNotFound = 7105,    // the port has no device, or the device does not exist
    PortBusy = 7106,        // the device is held by another program or window, or access denied
    OpenFailed = 7107,      // the device exists but would not open or take the settings
    PortNotOpen = 7108,     // sending on a closed port
    WriteFailed = 7109,     // the device refused the bytes
    AccessDenied = 7110,    // this account may not use the device (not in the group dialout)
};

// A failed serial operation, with what the operator's error message needs: the number, a
// description in plain words and the component that reported it.
class SerialError : public std::runtime_error
{
public:
    SerialError(ErrorCode code, const QString& description)
        : std::runtime_error(
              (QString::number(static_cast<int>(code)) + ' ' + description).toStdString()),
          code_(code), description_(description)
    {
    }

    ErrorCode code() const { return code_; }
    int number() const { return static_cast<int>(code_); }
    const QString& description() const { return description_; }
    QString source() const { return componentName(); }

    // The name every serial error gives as its source.
    static QString componentName() { return QStringLiteral("VantorSerial"); }

private:
    ErrorCode code_;
    QString description_;
};

} // namespace serial
