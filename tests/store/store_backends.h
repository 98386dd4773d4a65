#pragma once

// Tests run on both stores: a new event in an event file, and one on the run's PostgreSQL
// server (skipped, with the reason, when there is none).

#include "store_fixture.h"
#include "support/test_server.h"

#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace store::test {

enum class Backend { File, Server };

class EventStoreTest : public EventTestBase<::testing::TestWithParam<Backend>>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Server) {
            QString why;
            const QString server = testkit::testServerUrl(&why);
            if (server.isEmpty())
                GTEST_SKIP() << why.toStdString();
            path = testkit::newServerEvent(server);
        } else {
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

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::File ? "File" : "Server";
}

// INSTANTIATE_TEST_SUITE_P(Stores, SUITE, kBothStores, backendName) runs a suite on both.
inline const auto kBothStores = ::testing::Values(Backend::File, Backend::Server);

} // namespace store::test
