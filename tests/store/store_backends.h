#pragma once

// Tests run on both stores: a new event in an event file, and one on the run's PostgreSQL
// server (skipped, with the reason, when there is none).

#include "store_fixture.h"
#include "support/both_stores.h"

#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace store::test {

using testkit::Backend;
using testkit::backendName;
using testkit::kBothStores;

class EventStoreTest : public EventTestBase<::testing::TestWithParam<Backend>>
{
protected:
    void SetUp() override
    {
        QString why;
        if (!testkit::serverEventFor(GetParam(), &path, &why))
            GTEST_SKIP() << why.toStdString();
        if (GetParam() == Backend::File) {
            ASSERT_TRUE(dir.isValid());
            path = dir.filePath(QStringLiteral("event.db"));
        }
        EventDatabase::create(path);
        db = EventDatabase::open(path);
    }

    bool onFile() const { return GetParam() == Backend::File; }
    // Runs `look` (positioning calls and a check) until it holds: once on a file, which shows
    // another connection's commit at once; on a server the notice of a commit arrives a moment
    // after it, so `look` runs again for up to five seconds.
    bool soon(const std::function<bool()>& look) const
    {
        const QDeadlineTimer deadline(onFile() ? 0 : 5000);
        for (;;) {
            if (look())
                return true;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(2);
        }
    }
    // Closes the event and opens it again: what the store holds, read afresh.
    void reopen()
    {
        db.reset();
        db = EventDatabase::open(path);
    }
};

} // namespace store::test
