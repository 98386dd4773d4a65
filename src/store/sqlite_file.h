#pragma once

// The bytes of an event file read through SQLite's own file layer, and the event files this
// process has open. Not part of the public store interface.
//
// SQLite's locks on a file are POSIX advisory locks, held per process: closing any descriptor
// of the file in the process drops all of them, SQLite's included, and another program then
// takes this one for absent (and may checkpoint and delete the write-ahead log it is still
// writing). SQLite's file layer knows the locks its connections hold and keeps a descriptor open
// until the last of them is released, so reading through it is safe while the file is open.

#include <QByteArray>
#include <QString>

struct sqlite3_file;

namespace store::detail {

// A read-only handle on a file through SQLite's default file layer.
class SqliteFile
{
public:
    explicit SqliteFile(const QString& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // Whether the file opened; else why not, in plain words.
    bool isOpen() const { return file_ != nullptr; }
    const QString& error() const { return error_; }

    // The size of the file in bytes; -1 when it cannot be told.
    qint64 size();
    // Up to `count` bytes from `offset` (fewer at the end of the file); an empty array with
    // error() set when the read fails.
    QByteArray read(qint64 offset, int count);

private:
    QByteArray name_; // kept for the handle's life: the file layer keeps a pointer to it
    sqlite3_file* file_ = nullptr;
    QByteArray memory_;
    QString error_;
};

// Copies the file at `from` byte for byte into the new file `to` (refused if it exists), reading
// through SQLite's file layer. False, with `to` removed, when it fails.
bool copyThroughSqlite(const QString& from, const QString& to);

// While one lives, the file at `path` counts as open in this process (a connection to it
// exists). Files are told apart by device and inode, so another name for the same file counts.
class OpenFileMark
{
public:
    explicit OpenFileMark(const QString& path);
    ~OpenFileMark();
    OpenFileMark(const OpenFileMark&) = delete;
    OpenFileMark& operator=(const OpenFileMark&) = delete;

    // Whether `path` names the file marked (the same device and inode now).
    bool names(const QString& path) const;

private:
    bool known_ = false;
    unsigned long long device_ = 0, inode_ = 0;
};

// Whether a connection of this process has the file at `path` open.
bool openInThisProcess(const QString& path);

// Whether the disk that holds the file at `path` is full: too little room left for the shared
// memory file (32 KB) a connection to a file in WAL mode makes beside it.
bool diskFullBeside(const QString& path);

} // namespace store::detail
