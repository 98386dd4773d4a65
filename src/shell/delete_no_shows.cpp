/*
 * Joins the scoring code's deletion of no-shows to the screen by handing it three callbacks: a
 * question, a message and the backup.
 */
#include "shell/delete_no_shows.h"

#include "scoring/no_shows.h"
#include "shell/dialogs.h"
#include "shell/event_backup.h"
#include "store/db_error.h"
#include "store/event_handles.h"

namespace shell {

std::optional<int> DeleteNoShows()
{
    if (!store::rsEntries)
        throw store::DbError(QStringLiteral("No event file is open."));
    const scoring::NoShowsOperator op{
        [](const QString& text, const QString& title) {
            // Anything but Yes counts as No, so closing the question deletes nothing.
            return dialogs().message(text, title, Dialogs::Buttons::YesNo,
                                     Dialogs::Icon::Question) == Dialogs::Answer::Yes;
        },
        [](const QString& text, const QString& title) { msgBox(text, title); },
        [] { backupEventFile(); }};
    return scoring::DeleteNoShows(*store::rsEntries, op);
}

} // namespace shell
