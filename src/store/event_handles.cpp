#include "store/event_handles.h"

#include "store/connection.h"

#include <QDir>

namespace store {

std::unique_ptr<EventDatabase> dbEvent;
Recordset* rsEntries = nullptr;
Recordset* rsHistory = nullptr;
Recordset* rsPax = nullptr;

namespace {

void install(std::unique_ptr<EventDatabase> db)
{
    Recordset* entries = &db->OpenRecordset(QStringLiteral("Entries"));
    Recordset* history = &db->OpenRecordset(QStringLiteral("history"));
    Recordset* pax = &db->OpenRecordset(QStringLiteral("pax"));
    // Cleared first, because the assignment below destroys the old database and its cursors must
    // not outlive it.
    rsEntries = rsHistory = rsPax = nullptr;
    dbEvent = std::move(db);
    rsEntries = entries;
    rsHistory = history;
    rsPax = pax;
}

} // namespace

namespace {

// Whether the event open now is `path`, ready for `writing`: then every screen and command of
// the process goes on with it. A file whose writes were stopped by damage is refused as its
// opening would refuse it.
bool alreadyOpen(const QString& path, bool writing)
{
    if (!dbEvent || !dbEvent->names(path) || (writing && dbEvent->readOnly()))
        return false;
    if (writing && dbEvent->writesStopped())
        throw OpenError(QStringLiteral("Cannot open the event file \"%1\": %2.")
                            .arg(QDir::toNativeSeparators(path), detail::damagedReason(path)));
    return true;
}

} // namespace

void OpenEventDatabase(const QString& path)
{
    if (alreadyOpen(path, true))
        return;
    // Everything is opened before anything is replaced, so a failure keeps the old handles.
    install(EventDatabase::open(path));
}

void OpenEventDatabaseReadOnly(const QString& path)
{
    if (alreadyOpen(path, false))
        return;
    install(EventDatabase::openReadOnly(path));
}

void OpenEventDatabaseToRead(const QString& path)
{
    if (fullDiskNote(path).isEmpty())
        OpenEventDatabase(path);
    else
        OpenEventDatabaseReadOnly(path);
}

void CloseEventDatabase()
{
    rsEntries = rsHistory = rsPax = nullptr;
    dbEvent.reset();
}

} // namespace store
