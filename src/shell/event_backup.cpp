/*
 * Opens the event for a screen and backs up its file, remembering across calls which file's
 * failure the operator has already been told about.
 */
#include "shell/event_backup.h"

#include "shell/clock.h"
#include "shell/dialogs.h"
#include "shell/settings.h"
#include "store/backup.h"
#include "store/event_handles.h"

namespace shell {

namespace {
// The file whose failed backup was told last; empty once a backup has worked.
QString& failureTold()
{
    // Holds one path only: if A fails, then B, then A again, all three are told, while A failing
    // twice running is told once.
    static QString path;
    return path;
}
} // namespace

bool openEventForScreen()
{
    try {
        OpenEventDatabase();
    } catch (const store::DbError& e) {
        msgBox(e.message(), QStringLiteral("Error"));
        return false;
    }
    // The result is ignored on purpose: a failed backup does not keep the screen from opening.
    backupEventFile();
    return true;
}

bool backupEventFile()
{
    const QString path = store::dbEvent ? store::dbEvent->path() : DbName;
    if (store::isServerEvent(path))
        return false;
    try {
        store::backupEventFile(path, currentDateTime());
        if (failureTold() == path)
            failureTold().clear();
        return true;
    } catch (const store::DbError& e) {
        if (failureTold() != path) {
            // Noted before the box opens, because a modal box keeps handling events and another
            // attempt could fail meanwhile.
            failureTold() = path;
            msgBox(e.message() +
                       QStringLiteral("\n\nThe event goes on without a backup. This message is "
                                      "not shown again for this file until a backup of it has "
                                      "worked."),
                   QStringLiteral("Backup"), Dialogs::Icon::Warning);
        }
        return false;
    }
}

} // namespace shell
