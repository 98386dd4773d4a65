#pragma once

// Tests that run on an event file and on a server event alike:
//   class Suite : public ::testing::TestWithParam<testkit::Backend> { ... };
//   INSTANTIATE_TEST_SUITE_P(Stores, Suite, testkit::kBothStores, testkit::backendName);
// and in SetUp, testkit::serverEventFor(GetParam(), ...) for the event's address.

#include "support/test_server.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>

namespace testkit {

enum class Backend { File, Server };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::File ? "File" : "Server";
}

inline const auto kBothStores = ::testing::Values(Backend::File, Backend::Server);

// For the Server run, the address of a new event on the test server; false with *skip saying
// why when there is no server (the test skips). For the File run, true and *address untouched.
inline bool serverEventFor(Backend backend, QString* address, QString* skip)
{
    if (backend == Backend::File)
        return true;
    const QString server = testServerUrl(skip);
    if (server.isEmpty())
        return false;
    *address = newServerEvent(server);
    return true;
}

} // namespace testkit
