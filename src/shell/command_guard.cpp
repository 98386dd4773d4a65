#include "shell/command_guard.h"

#include "shell/dialogs.h"
#include "store/db_error.h"
#include "store/event_database.h"

#include <exception>

namespace shell {

void runCommand(const std::function<void()>& command)
{
    const store::CommandScope oneCommand;
    try {
        command();
    } catch (const store::DbError& e) {
        msgBox(e.message(), QStringLiteral("Error"));
    } catch (const std::exception& e) {
        // Serial failures among them: their text carries the error number and description.
        msgBox(QString::fromUtf8(e.what()), QStringLiteral("Error"));
    }
}

} // namespace shell
