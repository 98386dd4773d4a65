#include "store/event_file.h"

#include "store/event_database.h"
#include "store/file_error.h"
#include "store/sqlite_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

namespace store {

namespace {

// SQLite puts its write-ahead log, shared-memory index and rollback journal beside the database
// under these endings.
const QStringList kSideSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                   QStringLiteral("-journal")};

// The results of the removals are dropped here. Where a leftover would matter, writeEventFile
// looks for it again.
void removeSideFiles(const QString& base)
{
    // raw file access: the new file under its passing name, or the file it replaces, which
    // writeEventFile refuses to replace while a connection of this process has it open.
    for (const QString& s : kSideSuffixes)
        QFile::remove(base + s);
}

void removeWithSideFiles(const QString& base)
{
    QFile::remove(base); // raw file access: as removeSideFiles
    removeSideFiles(base);
}

std::filesystem::path fsPath(const QString& p)
{
    return std::filesystem::path(p.toStdString());
}

// Moves `from` over `to` in one step (rename replaces an existing file atomically).
void moveOver(const QString& from, const QString& to)
{
    // The overload with an error code does not throw filesystem_error, so a failed move reaches
    // the caller as a FileError like the other refusals.
    std::error_code ec;
    // raw file access: as removeSideFiles.
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec)
        throw FileError(QStringLiteral("Cannot move the new event file into place at %1: %2")
                            .arg(to, QString::fromStdString(ec.message())));
}

} // namespace

void writeEventFile(const QString& path, bool force,
                    const std::function<void(store::EventDatabase&)>& fill)
{
    if (store::isServerEvent(path)) {
        if (!force && store::eventInTheWay(path, false))
            throw FileError(
                QStringLiteral("%1 exists already; give --force to replace it").arg(path));
        // The schema and the rows in one transaction: a failed fill or a killed process leaves
        // nothing half made on the server, and the event replaced stays whole until then.
        const std::unique_ptr<store::EventDatabase> db =
            store::EventDatabase::createOpen(path, force);
        fill(*db);
        db->commitBulk();
        return;
    }
    const QFileInfo target(path);
    if (target.exists() && !force)
        throw FileError(QStringLiteral("%1 exists already; give --force to replace it").arg(path));
    if (target.exists() && !target.isFile())
        throw FileError(QStringLiteral("%1 is not a file; it cannot be replaced").arg(path));
    // Its log and shared memory are in use while it is open: they are never removed then.
    if (detail::openInThisProcess(path))
        throw FileError(
            QStringLiteral("%1 is the event file open in this program; it cannot be replaced")
                .arg(path));

    if (!QFileInfo(target.absolutePath()).isDir())
        throw FileError(
            QStringLiteral("Cannot make the event file %1: the folder %2 does not exist")
                .arg(path, target.absolutePath()));

    const QString temp =
        QDir(target.absolutePath())
            .filePath(QStringLiteral(".%1.new-%2")
                          .arg(target.fileName())
                          .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    removeWithSideFiles(temp);
    try {
        store::EventDatabase::create(temp);
        {
            std::unique_ptr<store::EventDatabase> db = store::EventDatabase::open(temp);
            fill(*db);
        } // closing the last connection folds the log into the file

        if (QFileInfo::exists(path) && !force)
            throw FileError(
                QStringLiteral("%1 exists already; give --force to replace it").arg(path));
        // The old log must go before the new file takes the name, or SQLite would replay it.
        removeSideFiles(path);
        for (const QString& s : kSideSuffixes) {
            if (QFileInfo::exists(path + s))
                throw FileError(
                    QStringLiteral("Cannot remove %1%2 of the old event file").arg(path, s));
        }
        if (QFileInfo::exists(temp + QStringLiteral("-wal")))
            moveOver(temp + QStringLiteral("-wal"), path + QStringLiteral("-wal"));
        moveOver(temp, path);
        removeSideFiles(temp);
    } catch (const store::DbError& e) {
        removeWithSideFiles(temp);
        // The store names the temporary file; the operator knows only the one asked for.
        QString reason = e.message();
        reason.replace(temp, path);
        throw FileError(QStringLiteral("Cannot make the event file %1: %2").arg(path, reason));
    } catch (...) {
        removeWithSideFiles(temp);
        throw;
    }
}

void writePaxRows(store::EventDatabase& db, const std::vector<PaxRow>& rows,
                  const std::map<QString, int>& carCounts)
{
    store::Recordset& pax = db.OpenRecordset(QStringLiteral("pax"));
    for (const PaxRow& row : rows) {
        pax.AddNew();
        pax.Fields(QStringLiteral("Class")) = row.className;
        pax.Fields(QStringLiteral("pax")) = row.pax;
        pax.Fields(QStringLiteral("ClassGroup")) = row.group;
        // Looked up by the class name exactly as the row spells it, so a key in other letter case
        // gives 0.
        const auto count = carCounts.find(row.className);
        pax.Fields(QStringLiteral("CarCount")) = count == carCounts.end() ? 0 : count->second;
        pax.Fields(QStringLiteral("Description")) = row.description;
        pax.Update();
    }
}

void writeHistoryRows(EventDatabase& db, const std::vector<HistoryRow>& rows)
{
    Recordset& history = db.OpenRecordset(QStringLiteral("history"));
    for (const HistoryRow& row : rows) {
        history.AddNew();
        history.Fields("CarNumb") = row.carNumb;
        history.Fields("Class") = row.className;
        history.Fields("Driver") = row.driver;
        history.Fields("CarDesc") = row.carDesc;
        history.Update();
    }
}

// The factor is read as a RunTime, the same fixed-point type that writePaxRows stores, so it makes
// the round trip without passing through floating point.
std::vector<PaxRow> readPaxRows(EventDatabase& db)
{
    Recordset& pax = db.OpenRecordset(QStringLiteral("pax"));
    std::vector<PaxRow> rows;
    for (pax.MoveFirst(); !pax.Eof(); pax.MoveNext())
        rows.push_back({pax.Fields("Class").text(), pax.Fields("pax").time(),
                        pax.Fields("ClassGroup").text(), pax.Fields("Description").text()});
    return rows;
}

std::vector<HistoryRow> readHistoryRows(EventDatabase& db)
{
    Recordset& history = db.OpenRecordset(QStringLiteral("history"));
    std::vector<HistoryRow> rows;
    for (history.MoveFirst(); !history.Eof(); history.MoveNext())
        rows.push_back({history.Fields("CarNumb").text(), history.Fields("Class").text(),
                        history.Fields("Driver").text(), history.Fields("CarDesc").text()});
    return rows;
}

void newEventFile(const QString& path, const std::vector<PaxRow>& pax, bool force,
                  const std::vector<HistoryRow>& history)
{
    // If a row is refused, commitBulk is not reached and the exception makes writeEventFile
    // discard the whole event.
    writeEventFile(path, force, [&](store::EventDatabase& db) {
        db.beginBulk();
        writePaxRows(db, pax);
        writeHistoryRows(db, history);
        db.commitBulk();
    });
}

} // namespace store
