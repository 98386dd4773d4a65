#include "store/file_reader.h"

#include "store/sqlite_file.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace store::detail {

namespace {

const QString kWal = QStringLiteral("-wal");
const QString kShm = QStringLiteral("-shm");

// Byte 19 of the header (the read version) is 2 for a file in WAL mode: SQLite looks for the
// -wal whenever it is.
bool headerSaysWal(const QString& path)
{
    SqliteFile f(path);
    const QByteArray head = f.read(0, 20);
    return head.size() == 20 && head[19] == 2;
}

} // namespace

QString headerProblem(const QString& path)
{
    // Through SQLite's file layer: the file may be open in this process already.
    SqliteFile f(path);
    if (!f.isOpen())
        return QStringLiteral("the file cannot be read (%1)").arg(f.error());
    const qint64 size = f.size();
    if (size < 0)
        return QStringLiteral("the file cannot be read (%1)").arg(f.error());
    if (size == 0)
        return QStringLiteral("the file is empty; it is not an event file");
    static const QByteArray magic("SQLite format 3\0", 16);
    if (f.read(0, int(magic.size())) != magic)
        return QStringLiteral("the file is damaged or is not a database");
    return QString();
}

QByteArray immutableName(const QString& path)
{
    return "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") +
           "?immutable=1";
}

FileReader::FileReader(const QString& path) : path_(path)
{
    // Another connection of this process may make a -wal at any moment: no immutable look then.
    const bool shared = openInThisProcess(path);
    mark_.emplace(path);
    hadWal_ = QFileInfo::exists(path + kWal);
    hadShm_ = QFileInfo::exists(path + kShm);
    QByteArray name = path.toUtf8();
    int flags = SQLITE_OPEN_READONLY;
    if (!hadWal_ && !shared && headerSaysWal(path)) {
        name = immutableName(path);
        flags |= SQLITE_OPEN_URI;
    }
    openResult_ = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
}

FileReader::~FileReader()
{
    sqlite3_close_v2(db_);
}

void FileReader::forgetSideFiles()
{
    sqlite3_close_v2(db_);
    db_ = nullptr;
    // Only a -shm made beside a -wal that was there already: without a -wal the reader made
    // neither, and a -wal is never removed (it may hold another program's committed rows).
    // Never while another connection of this process has the file: it shares that -shm.
    mark_.reset();
    if (hadWal_ && !hadShm_ && !openInThisProcess(path_))
        QFile::remove(path_ + kShm); // raw file access: checked just above
}

} // namespace store::detail
