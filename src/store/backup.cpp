#include "store/backup.h"

#include "store/connection.h"
#include "store/db_error.h"
#include "store/file_reader.h"
#include "store/sqlite_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace store {

namespace {

struct BackupName
{
    QString file;
    QString stamp; // yyyyMMdd-HHmmss
    int serial;    // 1 for the first backup of that second, then 2, 3, ...
};

// The backups of the file whose base name is `base`, oldest first.
std::vector<BackupName> backupsOf(const QDir& folder, const QString& base)
{
    static const QRegularExpression tail(QStringLiteral("^-(\\d{8}-\\d{6})(?:-(\\d+))?\\.db$"));
    std::vector<BackupName> out;
    const QString prefix = base + QLatin1Char('-');
    for (const QString& f : folder.entryList(QDir::Files)) {
        if (!f.startsWith(prefix))
            continue;
        const QRegularExpressionMatch m = tail.match(QStringView(f).mid(base.size()));
        if (m.hasMatch())
            out.push_back({f, m.captured(1), m.hasCaptured(2) ? m.captured(2).toInt() : 1});
    }
    std::sort(out.begin(), out.end(), [](const BackupName& a, const BackupName& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.serial < b.serial;
    });
    return out;
}

void removeCopy(const QString& file)
{
    // raw file access: a half-made copy in the backups folder, which no connection keeps.
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
}

// Copies `from` into the new file `to` through the online backup. SQLITE_DONE on success.
int onlineCopy(const QString& from, const QString& to, QString* reason)
{
    detail::FileReader source(from);
    if (source.openResult() != SQLITE_OK) {
        *reason = detail::reasonFor(nullptr, source.openResult());
        return source.openResult();
    }
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(to.toUtf8().constData(), &dest,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(dest, 1);
        // A new file needs no journal: a copy that fails half way is removed whole.
        sqlite3_exec(dest, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", source.db(), "main");
        if (!b) {
            rc = sqlite3_errcode(dest);
        } else {
            rc = sqlite3_backup_step(b, -1);
            const int finish = sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE && finish != SQLITE_OK)
                rc = finish;
        }
    }
    // Damage is the source's; anything else (a full disk) is told for the copy.
    if (rc != SQLITE_DONE)
        *reason = detail::isDamage(rc) ? QString() : detail::reasonFor(dest, rc);
    sqlite3_close_v2(dest);
    return rc;
}

} // namespace

QString backupFolder(const QString& path)
{
    return QFileInfo(path).absoluteDir().filePath(QStringLiteral("backups"));
}

QString backupEventFile(const QString& path, const QDateTime& when)
{
    const QString folderPath = backupFolder(path);
    const auto failure = [&](const QString& reason) {
        return DbError(
            QStringLiteral("Cannot back up the event file \"%1\" into \"%2\": %3.")
                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folderPath), reason));
    };
    const QFileInfo source(path);
    if (!source.isFile())
        throw failure(source.exists() ? QStringLiteral("it is not a file")
                                      : QStringLiteral("the file does not exist"));
    const QFileInfo folderInfo(folderPath);
    if (folderInfo.exists() && !folderInfo.isDir())
        throw failure(QStringLiteral("a file of that name is in the way of the folder"));
    if (!QDir().mkpath(folderPath))
        throw failure(QStringLiteral("the folder cannot be made"));
    if (!QFileInfo(folderPath).isWritable())
        throw failure(QStringLiteral("the folder is read-only"));

    const QDir folder(folderPath);
    const QString base = source.completeBaseName();
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = QStringLiteral("%1-%2.db").arg(base, stamp);
    for (int serial = 2; folder.exists(name) || folder.exists(name + QStringLiteral(".part"));
         ++serial)
        name = QStringLiteral("%1-%2-%3.db").arg(base, stamp).arg(serial);
    const QString target = folder.filePath(name);
    // Made under a passing name, so that a half-made copy never looks like a backup.
    const QString part = target + QStringLiteral(".part");

    QString reason;
    const int rc = onlineCopy(path, part, &reason);
    if (rc != SQLITE_DONE) {
        removeCopy(part);
        if (!detail::isDamage(rc))
            throw failure(reason);
        // Byte for byte through SQLite's file layer: the file may be open in this process.
        if (!detail::copyThroughSqlite(path, part)) {
            removeCopy(part);
            throw failure(QStringLiteral("the file is damaged and could not be copied either"));
        }
    }
    // raw file access: the finished copy, closed, takes its name.
    if (!QFile::rename(part, target)) {
        removeCopy(part);
        throw failure(QStringLiteral("the copy could not be given its name"));
    }

    // A copy cut short by a killed program is never finished or removed by it: one of this
    // file's that has not been touched for an hour goes (a younger one may be another program's
    // backup under way).
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QFileInfo& left :
         folder.entryInfoList({base + QStringLiteral("-*.db.part")}, QDir::Files)) {
        if (left.lastModified().toUTC() < stale)
            QFile::remove(left.filePath()); // raw file access: a stale piece of a backup
    }

    std::vector<BackupName> kept = backupsOf(folder, base);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const BackupName& b) { return b.file == name; }),
               kept.end());
    // The copy just made always stays, even when the clock was set back.
    // raw file access: old backups, which the program never opens as its event.
    for (size_t i = 0; i + kBackupsKept < kept.size() + 1; ++i)
        QFile::remove(folder.filePath(kept[i].file));
    return target;
}

} // namespace store
