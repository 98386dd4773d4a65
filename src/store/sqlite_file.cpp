/*
 * Reads files through the default SQLite file layer and keeps a process-wide count of the files
 * marked open. A reader opens its file on construction, and each read asks for the size again and
 * clips the request to it. The copy runs such reads in chunks into a new file and removes that
 * file if a step fails. The marks share one map from device and inode to a count, guarded by one
 * mutex. Identity is looked up before the mutex is taken, so the lock covers only the map.
 */
#include "store/sqlite_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <utility>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace store::detail {

SqliteFile::SqliteFile(const QString& path)
{
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs) {
        error_ = QStringLiteral("SQLite has no file layer");
        return;
    }
    // The file layer takes a full name, followed by the empty list of URI parameters.
    name_ = QFileInfo(path).absoluteFilePath().toUtf8();
    name_.append(4, '\0');
    // The file layer builds its file object inside this buffer, so memory_ must not be resized or
    // freed while file_ is in use.
    memory_.resize(vfs->szOsFile);
    memory_.fill('\0');
    auto* file = reinterpret_cast<sqlite3_file*>(memory_.data());
    int outFlags = 0;
    // Cleared so that a value left by some earlier call is not reported as the reason the open
    // failed.
    errno = 0;
    const int rc = vfs->xOpen(vfs, name_.constData(), file,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &outFlags);
    if (rc != SQLITE_OK) {
        const int err = errno;
        error_ = err != 0 ? qt_error_string(err) : QString::fromUtf8(sqlite3_errstr(rc));
        // Even a failed open must be closed if it has set pMethods. file_ stays null, so the
        // destructor does not close it again.
        if (file->pMethods)
            file->pMethods->xClose(file);
        return;
    }
    file_ = file;
}

SqliteFile::~SqliteFile()
{
    // The file layer keeps the descriptor open, unused, while a connection holds a lock.
    if (file_)
        file_->pMethods->xClose(file_);
}

qint64 SqliteFile::size()
{
    if (!file_)
        return -1;
    sqlite3_int64 n = 0;
    if (file_->pMethods->xFileSize(file_, &n) != SQLITE_OK) {
        error_ = QStringLiteral("its size cannot be read");
        return -1;
    }
    return n;
}

QByteArray SqliteFile::read(qint64 offset, int count)
{
    if (!file_ || count <= 0)
        return {};
    const qint64 total = size();
    if (total < 0)
        return {};
    // With 100 bytes in the file, offset 90 and count 64 give 10; an offset at or past the end
    // gives 0 and an empty array without an error.
    const qint64 n = std::min<qint64>(count, std::max<qint64>(0, total - offset));
    QByteArray out(int(n), '\0');
    if (n == 0)
        return out;
    const int rc = file_->pMethods->xRead(file_, out.data(), int(n), offset);
    // A short read means the file shrank after size() was asked. SQLite zeroes the part it could
    // not fill, and the array keeps its n bytes.
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) {
        error_ = QString::fromUtf8(sqlite3_errstr(rc));
        return {};
    }
    return out;
}

bool copyThroughSqlite(const QString& from, const QString& to)
{
    SqliteFile source(from);
    const qint64 total = source.size();
    if (total < 0)
        return false;
    // raw file access: the new copy; the source is read through SQLite above.
    QFile target(to);
    // A failure here returns before the removal below, so a file already at that name is left
    // alone.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    constexpr int kChunk = 1 << 16;
    bool ok = true;
    // The size is taken once, before the loop: 150000 bytes go as 65536, 65536 and 18928. An empty
    // part before the end counts as failure.
    for (qint64 at = 0; ok && at < total; at += kChunk) {
        const QByteArray part = source.read(at, kChunk);
        ok = !part.isEmpty() && target.write(part) == part.size();
    }
    ok = ok && target.flush();
    target.close();
    if (!ok)
        QFile::remove(to); // raw file access: the copy this call made
    return ok;
}

namespace {

using Identity = std::pair<unsigned long long, unsigned long long>;

// Both live to the very end of the run: an event held in a global (the screens' handles) is
// closed after the function statics are gone.
std::mutex& marksLock()
{
    static auto* m = new std::mutex;
    return *m;
}

std::map<Identity, int>& marks()
{
    static auto* m = new std::map<Identity, int>;
    return *m;
}

// Elsewhere than on Unix this gives false, so no mark is ever known and no file counts as open.
bool identityOf(const QString& path, Identity* id)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
#else
    Q_UNUSED(path);
    Q_UNUSED(id);
    return false;
#endif
}

} // namespace

// The file must exist by now: if its identity cannot be read, the mark is counted nowhere and
// names() stays false.
OpenFileMark::OpenFileMark(const QString& path)
{
    Identity id;
    known_ = identityOf(path, &id);
    if (!known_)
        return;
    device_ = id.first;
    inode_ = id.second;
    const std::lock_guard<std::mutex> hold(marksLock());
    ++marks()[id];
}

OpenFileMark::~OpenFileMark()
{
    if (!known_)
        return;
    const std::lock_guard<std::mutex> hold(marksLock());
    const auto at = marks().find({device_, inode_});
    // The entry goes with its last mark, because openInThisProcess() tests only whether one is
    // present. Two marks on a file leave 1 after the first is destroyed.
    if (at != marks().end() && --at->second <= 0)
        marks().erase(at);
}

bool OpenFileMark::names(const QString& path) const
{
    Identity id;
    return known_ && identityOf(path, &id) && id == Identity{device_, inode_};
}

bool diskFullBeside(const QString& path)
{
    constexpr qint64 kRoomToOpen = 128 * 1024;
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    // A negative count means the free space is not known, which is not reported as full.
    return disk.isValid() && disk.isReady() && disk.bytesAvailable() >= 0 &&
           disk.bytesAvailable() < kRoomToOpen;
}

bool openInThisProcess(const QString& path)
{
    Identity id;
    if (!identityOf(path, &id))
        return false;
    const std::lock_guard<std::mutex> hold(marksLock());
    return marks().count(id) > 0;
}

} // namespace store::detail
