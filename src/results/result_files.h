#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace results {

// One result file: its name under the output prefix and its bytes (CR LF line ends, one byte
// per character in the Latin-1 code page; a character outside it becomes "?").
struct ResultFile
{
    QString
        name; // "byclass.txt", "allruns.txt", "pax.txt", "overall.txt", "points.csv", "byclass.htm"
    QByteArray bytes;
};

// What the web page shows besides the standings.
struct ResultPageInfo
{
    QString eventName;
    QString eventLocation;
    QDateTime writtenAt;
};

// The result of one "Write to File".
struct ResultFilesOutcome
{
    bool written = false;        // false: no entries, or a file failed
    int files = 0;               // the files written
    QStringList classesNotFound; // bump classes without a class row (car count refresh)
    QString error;               // empty on success or when there was nothing to write;
                                 // else one message naming the file and the reason
};

// The six files as the standings stand now, over the shared cursors (store::rsEntries,
// store::rsPax), after the car count refresh (scoring::ClassCount). Empty when the event has
// no entries. A value wider than its column (a time of 1000 s or more, 100 cones or more)
// is written unaligned rather than failing the file.
QList<ResultFile> buildResultFiles(const ResultPageInfo& info,
                                   QStringList* classesNotFound = nullptr);

// Builds the files and writes each to `prefix` + name (the prefix is glued to the name as it
// stands: "E:\" + "byclass.txt", "/media/usb/results-" + "pax.txt"). Each file is written under
// a temporary name beside it, synced once and renamed into place, so a failure leaves every
// file that was complete before as it was. Stops at the first file that fails. The files are
// written in their order by a thread of their own while the next is built.
ResultFilesOutcome writeResultFiles(const QString& prefix, const ResultPageInfo& info);

} // namespace results
