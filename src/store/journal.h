#pragma once

// The run journal: a table `journal` in the event file that records what the timer line
// delivered and every change the crew made to a row, with the row's key and its values before
// and after. A row change and its journal row are written in one transaction, so after a crash
// the file never holds one without the other.

#include "store/schema.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace store {

class EventDatabase;

// The layout of an event file this program writes (PRAGMA user_version): 0 is a file made
// before the journal, 1 has it. A file of a later layout is refused.
inline constexpr int kSchemaVersion = 1;

// One row of the journal.
struct JournalEntry
{
    std::int64_t id = 0; // its rowid: the order of the rows
    QDateTime at;        // when it happened, by the program's clock (set on writing)
    QString action;      // "Timer", "Accept", "Add Cone", "Update", ...
    QString table;       // the table whose row changed; empty when no row changed
    QString carNumb;     // the row's key as it was before the change (pax rows: Class only)
    QString cls;
    // The values of the columns that changed, by column name, as the row holds them in text
    // ("45.123", "2"); none before a row is added and none after it is deleted.
    std::optional<QJsonObject> before;
    std::optional<QJsonObject> after;
    QByteArray raw; // what the timer line delivered, byte for byte
    QString note;
};

// The actions the journal names.
namespace journal {
inline const QString kTimer = QStringLiteral("Timer");
inline const QString kStarted = QStringLiteral("Journal started");
inline const QString kWrite = QStringLiteral("Write");
// A screen's serial line went away, and came back (the note names the line).
inline const QString kLineLost = QStringLiteral("Line lost");
inline const QString kLineBack = QStringLiteral("Line back");
} // namespace journal

// The clock the journal stamps its rows with; the program sets its own settable clock.
using JournalClock = std::function<QDateTime()>;
void setJournalClock(JournalClock clock);
QDateTime journalTime();

// The operator's command whose row changes are being written: every Update and Delete made
// while it lives is journaled under its name. Actions nest; the outermost names the rows (Add
// Cone rolls back and saves, and both are its rows). An action made with Row::Always that
// wrote no row at all writes one row of its own as it ends (Reject, Back, Unlock), with the
// key and values given to it, into the program's open event file (store::dbEvent).
class JournalAction
{
public:
    enum class Row { WhenWritten, Always };
    explicit JournalAction(const QString& action, Row row = Row::WhenWritten);
    ~JournalAction();
    JournalAction(const JournalAction&) = delete;
    JournalAction& operator=(const JournalAction&) = delete;

    // What its own row holds when it writes one (the outermost action's only).
    void setKey(const QString& carNumb, const QString& cls);
    void setValues(const QJsonObject& before, const QJsonObject& after);
    void setNote(const QString& note);

    // The name the rows written now take: the outermost action's, else journal::kWrite.
    static QString current();
    // Tells the outermost action that a row was journaled under it.
    static void markWritten();

private:
    bool outermost_ = false;
    Row row_;
    JournalEntry own_;
};

// Which rows of the journal to read (EventDatabase::journalRows).
struct JournalFilter
{
    QString carNumb;            // empty: every car; else rows of this car number (as a key)
    std::optional<QTime> since; // rows at or after this time of day
};

namespace detail {

// The table as the file holds it, for the opening checks and the repair's copy (every
// column's type here is only its name's carrier; the SQL below is the table's definition).
const TableDef& journalTable();
QString journalTableSql(bool ifMissing = false);

// The text a journal row holds for a moment: "2026-12-22 14:15:03.123".
QString journalTimeText(const QDateTime& at);

} // namespace detail

} // namespace store
