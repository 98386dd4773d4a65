#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

namespace store {

// The most a text file the crew hands the program may hold: a file of entries or an export of
// online registration, a column mapping, a class list. Real ones hold a few hundred lines, and
// reading one takes about fifteen times its size in memory, so a larger file is refused before
// any of it is read.
inline constexpr qint64 kTextFileLimit = 20 * 1024 * 1024;

// A text file read whole, or why it was not.
struct TextFile
{
    enum class Fault { None, CannotOpen, TooLarge, CannotRead };

    QByteArray bytes;
    Fault fault = Fault::None;
    // Why not, in plain words: "No such file or directory", "it is a named pipe, not a file",
    // "it is 200.1 MB, more than the 20 MB a class list may hold".
    QString reason;

    bool isRead() const { return fault == Fault::None; }
    // Qt's file error code of the fault, for messages that give a number.
    QFileDevice::FileError fileError() const
    {
        return fault == Fault::None         ? QFileDevice::NoError
               : fault == Fault::CannotRead ? QFileDevice::ReadError
                                            : QFileDevice::OpenError;
    }
};

// Reads the file at `path`, which must be a regular file of at most kTextFileLimit bytes: a
// folder, a named pipe (whose reading would wait for ever for a writer), a device or a socket is
// refused, and so is a larger file, before it is read. `what` names such a file in the reason
// ("a file of entries"). Never call it on an open event file (the callers refuse it by name
// first): closing a descriptor of that file drops SQLite's locks on it.
TextFile readTextFile(const QString& path, const QString& what);

// The text of bytes that start with the byte-order mark of UTF-16 or UTF-32 (either byte
// order), read by it; nullopt for any other bytes (UTF-8 with its mark among them).
std::optional<QString> textByByteOrderMark(const QByteArray& bytes);

} // namespace store
