#pragma once

#include <QString>

namespace serial {

// Whether this process may not read and write the device, judged with its effective user and
// groups as open() judges them. False for a device that is missing or that it may use.
bool lacksPortAccess(const QString& device);

// What the operator is told when a device stays closed for want of permission: serial ports
// (/dev/ttyS*, /dev/ttyUSB*) belong to the group "dialout", so the account must be in it.
// "permission denied: the account "crew" must be in the group "dialout" to open serial ports
// (sudo adduser crew dialout, then log out and in again)".
QString accessDeniedReason();

} // namespace serial
