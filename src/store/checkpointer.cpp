#include "store/checkpointer.h"

#include <QCoreApplication>
#include <QThread>

namespace store::detail {

Checkpointer::Checkpointer(sqlite3* db) : db_(db)
{
    const QByteArray limit = "PRAGMA journal_size_limit = " + QByteArray::number(kLogLimit);
    sqlite3_exec(db_, limit.constData(), nullptr, nullptr, nullptr);
    // In place of SQLite's checkpoint inside the commit.
    sqlite3_wal_hook(db_, afterCommit, this);
}

Checkpointer::~Checkpointer()
{
    sqlite3_wal_hook(db_, nullptr, nullptr);
}

int Checkpointer::afterCommit(void* self, sqlite3*, const char*, int frames)
{
    auto* c = static_cast<Checkpointer*>(self);
    if (frames < kLogFrames || c->queued_)
        return SQLITE_OK;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() ||
        QThread::currentThread()->loopLevel() == 0) {
        c->checkpoint();
        return SQLITE_OK;
    }
    c->queued_ = true;
    QMetaObject::invokeMethod(
        &c->context_,
        [c] {
            c->queued_ = false;
            c->checkpoint();
        },
        Qt::QueuedConnection);
    return SQLITE_OK;
}

void Checkpointer::checkpoint()
{
    // Inside a batch the log is folded in after its commit, which asks again.
    if (!sqlite3_get_autocommit(db_))
        return;
    // Passive: it never waits for a reader. A failure (a reader in the way, a full disk)
    // leaves the log as it is, and the next commit past the mark asks again.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    ++runs_;
}

} // namespace store::detail
