/*
 * Swaps the program-wide database and its three table cursors as one set. Both ways of opening end
 * in install, which takes the new cursors before it touches the shared ones. Closing clears the
 * cursors first and then releases the database they came from.
 */
#include "store/event_handles.h"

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

void OpenEventDatabase(const QString& path)
{
    // Everything is opened before anything is replaced, so a failure keeps the old handles.
    install(EventDatabase::open(path));
}

void OpenEventDatabaseReadOnly(const QString& path)
{
    install(EventDatabase::openReadOnly(path));
}

void CloseEventDatabase()
{
    rsEntries = rsHistory = rsPax = nullptr;
    dbEvent.reset();
}

} // namespace store
