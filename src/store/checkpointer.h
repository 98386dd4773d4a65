#pragma once

// Keeps the write-ahead log of an open event file short on a long day. Not part of the public
// store interface.

#include <QObject>
#include <sqlite3.h>

namespace store::detail {

// Folds the log into the file once the writer's commits have put kLogFrames pages into it.
// SQLite's own checkpoint runs inside the commit that crosses the mark and holds that commit
// (an Accept) up; here, in a program whose event loop runs, it runs once the command has
// returned, between two commands: the next write then finds all of the log in the file and
// starts it again from its beginning (so readers that come and go all day never make it grow).
// Without a running event loop (a command of the vantor tool) it runs at the commit, as
// SQLite's does. A log that grew while a reader held it is cut back to kLogLimit bytes when it
// starts again.
class Checkpointer
{
public:
    static constexpr int kLogFrames = 500;    // about 2 MB of 4 KB pages
    static constexpr int kLogLimit = 4 << 20; // bytes

    // Takes over the checkpoints of the writer `db`.
    explicit Checkpointer(sqlite3* db);
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // The count of checkpoints run so far (tests).
    int runs() const { return runs_; }

private:
    static int afterCommit(void* self, sqlite3* db, const char* name, int frames);
    void checkpoint();

    sqlite3* db_;
    QObject context_; // queued checkpoints go with it
    bool queued_ = false;
    int runs_ = 0;
};

} // namespace store::detail
