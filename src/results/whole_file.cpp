#include "results/whole_file.h"

#ifdef Q_OS_UNIX
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace results {

#ifdef Q_OS_UNIX

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new file beside `target` under a name of its own; -1 with errno when none can be made.
int createBeside(const QByteArray& target, QByteArray* name)
{
    for (int attempt = 0;; ++attempt) {
        *name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // raw file access: a new file beside a result file in the results folder, never an
        // event file.
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 20)
            return fd;
    }
}

} // namespace

QString writeWholeFile(const QString& path, const QByteArray& bytes)
{
    // A link is followed, and a file the user write-protected is left alone, as a file saved
    // in place would be.
    const QFileInfo existing(path);
    const QByteArray target =
        QFile::encodeName(existing.isSymLink() ? existing.symLinkTarget() : path);
    if (::access(target.constData(), F_OK) == 0 && ::access(target.constData(), W_OK) != 0)
        return reason(errno);
    QByteArray part;
    const int fd = createBeside(target, &part);
    if (fd < 0)
        return reason(errno);
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(part.constData());
        return reason(error);
    };
    // A file written before keeps its permissions.
    struct stat old;
    if (::stat(target.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail(errno);
    for (qsizetype done = 0; done < bytes.size();) {
        // A write cut short by a full disk is tried again for the rest, which gives its reason.
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    // One sync, and only then the rename: some disks tell of a lack of room, or a write error,
    // only now, and the file that takes the old one's place must be whole on the disk.
    if (::fdatasync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(part.constData());
        return reason(error);
    }
    if (std::rename(part.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(part.constData());
        return reason(error);
    }
    return {};
}

#else

QString writeWholeFile(const QString& path, const QByteArray& bytes)
{
    // Unbuffered, so that every write reaches the file at once and a refused one is seen here:
    // through a buffer, a failure of its last flush goes unnoticed by commit(), which would put
    // a cut file in place of the old one. commit() syncs the file before it renames it.
    // raw file access: a result file in the results folder, never an event file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return file.errorString();
        done += n;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

#endif

} // namespace results
