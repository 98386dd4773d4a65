#pragma once

// A read-only look at a database file that leaves the file and its folder as they were. Not
// part of the public store interface.

#include "store/sqlite_file.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sqlite3.h>

namespace store::detail {

// What the first bytes of the file say, before a connection reads it: an empty text when the
// file starts as an SQLite database does, else the reason in plain words.
QString headerProblem(const QString& path);

// The name to open the file at `path` under as immutable (with SQLITE_OPEN_URI): SQLite then
// reads the file alone and makes no -wal or -shm beside it.
QByteArray immutableName(const QString& path);

// A read-only connection that writes nothing beside the file. SQLite makes a -wal and a -shm
// file even for a reader of a file in WAL mode; so a file in WAL mode that has no -wal (all of
// it is in the file itself) is read as immutable, which makes neither, and a -shm the reader
// had to make beside an existing -wal is removed again by forgetSideFiles().
class FileReader
{
public:
    explicit FileReader(const QString& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    sqlite3* db() const { return db_; }
    int openResult() const { return openResult_; }

    // Closes the connection and removes the side files it made (for a refused file).
    void forgetSideFiles();

private:
    QString path_;
    std::optional<OpenFileMark> mark_;
    sqlite3* db_ = nullptr;
    int openResult_ = SQLITE_OK;
    bool hadWal_ = false;
    bool hadShm_ = false;
};

} // namespace store::detail
