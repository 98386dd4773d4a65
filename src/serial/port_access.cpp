#include "serial/port_access.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace serial {

namespace {

// The name of the account the program runs as (the effective user, the one open() checks).
QString accountName()
{
#ifndef Q_OS_WIN
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    const QString user = qEnvironmentVariable("USER");
    // Unknown: the shell's own name for it keeps the command right.
    return user.isEmpty() ? QStringLiteral("$USER") : user;
}

} // namespace

bool lacksPortAccess(const QString& device)
{
#ifdef Q_OS_WIN
    Q_UNUSED(device);
    return false;
#else
    const QByteArray path = QFile::encodeName(device);
    return ::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES;
#endif
}

QString accessDeniedReason()
{
    const QString account = accountName();
    return QStringLiteral("permission denied: the account \"%1\" must be in the group \"dialout\" "
                          "to open serial ports (sudo adduser %1 dialout, then log out and in "
                          "again)")
        .arg(account);
}

} // namespace serial
