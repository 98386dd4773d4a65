/*
 * Gives tests a tmpfs of fixed size to fill up or turn read-only, and switches a file's immutable
 * flag. mount() has to succeed first: the other SmallDisk calls work on the folder it stores, and
 * the destructor unmounts that folder. Filling measures the free room, writes whole blocks to the
 * filler and measures again. The immutable flag is handled apart from this and shares no state
 * with the disk.
 */
#include "support/disk_faults.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

namespace {

QByteArray options(qint64 bytes)
{
    return "size=" + QByteArray::number(bytes) + ",mode=0755";
}

} // namespace

SmallDisk::~SmallDisk()
{
    // Detaching works even while files on the disk are still open.
    if (!folder_.isEmpty())
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

QString SmallDisk::mount(const QString& folder, qint64 bytes)
{
    if (::geteuid() != 0)
        return QStringLiteral("mounting a small disk takes root");
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make ") + folder;
    const QByteArray target = QFile::encodeName(folder);
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, options(bytes).constData()) != 0)
        return QStringLiteral("cannot mount a small disk on %1: %2")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    // Stored only after the mount succeeded, so the destructor never unmounts a folder that was
    // not mounted here.
    folder_ = folder;
    bytes_ = bytes;
    return {};
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    // A remount passes the same size option again, so only the read-only state changes.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", flags,
                   options(bytes_).constData()) == 0;
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs s = {};
    if (::statvfs(QFile::encodeName(folder_).constData(), &s) != 0)
        return -1;
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

qint64 SmallDisk::blockSize() const
{
    struct statvfs s = {};
    if (::statvfs(QFile::encodeName(folder_).constData(), &s) != 0)
        return -1;
    return qint64(s.f_frsize);
}

QString SmallDisk::fillerPath() const
{
    return folder_ + QStringLiteral("/filler");
}

bool SmallDisk::fillLeaving(qint64 leave)
{
    // Negative when less than `leave` is free, or when freeBytes() failed with -1.
    const qint64 take = freeBytes() - leave;
    if (take < 0)
        return false;
    QFile filler(fillerPath());
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(int(blockSize()), 'f');
    // Rounds up to whole blocks: with 4096-byte blocks, a take of 10000 writes 12288, and the
    // check below then returns false.
    for (qint64 done = 0; done < take; done += block.size())
        if (filler.write(block) != block.size())
            return false;
    // QFile buffers writes, so the flush must come before the free room is measured.
    return filler.flush() && freeBytes() == leave;
}

bool SmallDisk::removeFiller()
{
    return QFile::remove(fillerPath());
}

bool setImmutable(const QString& path, bool immutable)
{
    // In a process of its own, as another program does it: a descriptor of the event file opened
    // and closed in this one would drop every lock SQLite holds on it here.
    const QByteArray name = QFile::encodeName(path);
    // The name is encoded before the fork, leaving the child little more than system calls.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            // Starts from the flags just read, so the file's other attributes stay as they were.
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace testkit
