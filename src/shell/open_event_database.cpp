#include "shell/settings.h"
#include "store/event_handles.h"

namespace shell {

// Kept apart from settings.cpp so that code using only the settings does not pull in the store.
void OpenEventDatabase()
{
    store::OpenEventDatabase(DbName);
}

} // namespace shell
