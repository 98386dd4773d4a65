#include "shell/settings.h"
#include "store/event_database.h"
#include "store/event_handles.h"

#include <QFileInfo>

namespace shell {

namespace {

// Runs `open` on the event file at `path`. The store says that a missing file does not exist;
// the operator also needs to hear where one is made.
template <class Open> auto withAdviceWhenMissing(const QString& path, Open open)
{
    try {
        return open();
    } catch (const store::OpenError& e) {
        if (store::isServerEvent(path) || QFileInfo::exists(path))
            throw;
        throw store::OpenError(e.message() + QLatin1Char(' ') +
                               QStringLiteral("Choose or create the event file in Configuration."));
    }
}

} // namespace

// Kept apart from settings.cpp so that code using only the settings does not pull in the store.
void OpenEventDatabase()
{
    withAdviceWhenMissing(DbName, [] { store::OpenEventDatabase(DbName); });
}

std::unique_ptr<store::EventDatabase> openEventFile(const QString& path)
{
    return withAdviceWhenMissing(path, [&] { return store::EventDatabase::open(path); });
}

} // namespace shell
