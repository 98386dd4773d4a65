#include "store/journal.h"

#include "store/event_database.h"
#include "store/event_handles.h"

#include <QtGlobal>
#include <exception>

namespace store {

namespace {

JournalClock& clock()
{
    static JournalClock c;
    return c;
}

// The outermost action running now, and whether a row was journaled under it.
JournalAction* outermostAction = nullptr;
bool outermostWrote = false;
int outermostExceptions = 0;

} // namespace

void setJournalClock(JournalClock c)
{
    clock() = std::move(c);
}

QDateTime journalTime()
{
    return clock() ? clock()() : QDateTime::currentDateTime();
}

JournalAction::JournalAction(const QString& action, Row row) : row_(row)
{
    if (outermostAction)
        return;
    outermost_ = true;
    outermostAction = this;
    outermostWrote = false;
    outermostExceptions = std::uncaught_exceptions();
    own_.action = action;
}

JournalAction::~JournalAction()
{
    if (!outermost_)
        return;
    outermostAction = nullptr;
    // A command that failed on the way changed nothing it could record.
    if (row_ != Row::Always || outermostWrote || std::uncaught_exceptions() > outermostExceptions ||
        !dbEvent)
        return;
    try {
        dbEvent->journal(own_);
    } catch (const DbError& e) {
        qWarning("The journal did not take the row of \"%s\": %s", qPrintable(own_.action),
                 qPrintable(e.message()));
    }
}

void JournalAction::setKey(const QString& carNumb, const QString& cls)
{
    own_.carNumb = carNumb;
    own_.cls = cls;
}

void JournalAction::setValues(const QJsonObject& before, const QJsonObject& after)
{
    own_.before = before;
    own_.after = after;
}

void JournalAction::setNote(const QString& note)
{
    own_.note = note;
}

QString JournalAction::current()
{
    return outermostAction ? outermostAction->own_.action : journal::kWrite;
}

void JournalAction::markWritten()
{
    outermostWrote = true;
}

namespace detail {

const TableDef& journalTable()
{
    static const TableDef table = [] {
        TableDef t;
        t.name = QStringLiteral("journal");
        for (const char* name :
             {"At", "Action", "TableName", "CarNumb", "Class", "Before", "After", "Raw", "Note"})
            t.columns.push_back(ColumnDef{QLatin1String(name), ColumnType::Text, 0, {}, {}, {}});
        return t;
    }();
    return table;
}

QString journalTableSql(bool ifMissing)
{
    // Plain columns with built-in types only, so the sqlite3 tool reads and writes the file as
    // it does the other tables. Before and After are JSON objects (SQLite's json functions read
    // them); Raw is the bytes the timer line delivered.
    return QStringLiteral("CREATE TABLE %1\"journal\" (\n"
                          "  \"At\" TEXT NOT NULL,\n"
                          "  \"Action\" TEXT NOT NULL,\n"
                          "  \"TableName\" TEXT,\n"
                          "  \"CarNumb\" TEXT,\n"
                          "  \"Class\" TEXT,\n"
                          "  \"Before\" TEXT,\n"
                          "  \"After\" TEXT,\n"
                          "  \"Raw\" BLOB,\n"
                          "  \"Note\" TEXT\n"
                          ") STRICT")
        .arg(ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString());
}

QString journalTimeText(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace detail

} // namespace store
