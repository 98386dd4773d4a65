#include "store/text_file.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString notAFile(mode_t mode)
{
    const char* kind = S_ISDIR(mode)                    ? "a folder"
                       : S_ISFIFO(mode)                 ? "a named pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "no regular file";
    return QStringLiteral("it is %1, not a file").arg(QLatin1String(kind));
}

// "it is 20.1 MB, more than ...": rounded up, so that a file over the limit never shows as 20.0.
// A size below 0: not known (the file grew as it was read).
QString tooLarge(qint64 size, const QString& what)
{
    constexpr double kMB = 1024.0 * 1024.0;
    const QString limit = QString::number(kTextFileLimit / (1024 * 1024));
    if (size < 0)
        return QStringLiteral("it holds more than the %1 MB %2 may hold").arg(limit, what);
    const double tenths = std::ceil(double(size) * 10.0 / kMB);
    return QStringLiteral("it is %1 MB, more than the %2 MB %3 may hold")
        .arg(QString::number(tenths / 10.0, 'f', 1), limit, what);
}

TextFile failed(TextFile::Fault fault, const QString& reason)
{
    TextFile file;
    file.fault = fault;
    file.reason = reason;
    return file;
}

} // namespace

TextFile readTextFile(const QString& path, const QString& what)
{
    using Fault = TextFile::Fault;
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    // A look by name first: a pipe or a device is never opened at all (a serial device may reset
    // what hangs on it as it opens).
    if (::stat(name.constData(), &st) != 0)
        return failed(Fault::CannotOpen, errnoText(errno));
    if (!S_ISREG(st.st_mode))
        return failed(Fault::CannotOpen, notAFile(st.st_mode));
    if (st.st_size > kTextFileLimit)
        return failed(Fault::TooLarge, tooLarge(st.st_size, what));

    // Without waiting: should the name have been given to a pipe since the look, its opening
    // returns at once and the look at what was opened refuses it.
    // raw file access: a file the crew gave to read; callers refuse the open event file first.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(Fault::CannotOpen, errnoText(errno));
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0)
        return failed(Fault::CannotOpen, errnoText(errno));
    if (!S_ISREG(st.st_mode))
        return failed(Fault::CannotOpen, notAFile(st.st_mode));

    // At most one byte over the limit, whatever the file has grown to since.
    TextFile file;
    file.bytes.resize(qsizetype(std::min<qint64>(st.st_size, kTextFileLimit)) + 1);
    qsizetype got = 0;
    while (true) {
        if (got == file.bytes.size()) {
            if (got > kTextFileLimit)
                return failed(Fault::TooLarge, tooLarge(-1, what));
            file.bytes.resize(qsizetype(std::min<qint64>(2 * qint64(got), kTextFileLimit + 1)));
        }
        const ssize_t n = ::read(fd, file.bytes.data() + got, std::size_t(file.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(Fault::CannotRead, errnoText(errno));
        if (n == 0)
            break;
        got += n;
    }
    file.bytes.resize(got);
    return file;
}

std::optional<QString> textByByteOrderMark(const QByteArray& bytes)
{
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(bytes);
    if (!encoding || *encoding == QStringConverter::Utf8)
        return std::nullopt;
    // The mark itself is dropped; a sequence cut off at the end reads as U+FFFD.
    QStringDecoder decoder(*encoding, QStringDecoder::Flag::Stateless);
    return QString(decoder.decode(bytes));
}

} // namespace store
