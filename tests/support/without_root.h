#pragma once

#include <unistd.h>

namespace testkit {

// While it lives, a process running as root acts as the user and group "nobody", so that file
// permissions apply to what it opens (root opens any file). Any other user is left as it is.
// Only the effective ids change; the saved ones let the destructor take root back.
class WithoutRoot
{
public:
    static constexpr uid_t kNobody = 65534;

    WithoutRoot() : wasRoot_(::geteuid() == 0)
    {
        if (wasRoot_)
            dropped_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    ~WithoutRoot()
    {
        if (wasRoot_) {
            [[maybe_unused]] const int user = ::seteuid(0);
            [[maybe_unused]] const int group = ::setegid(0);
        }
    }
    WithoutRoot(const WithoutRoot&) = delete;
    WithoutRoot& operator=(const WithoutRoot&) = delete;

    // False when root could not give up its rights (the test cannot be meant then).
    bool ok() const { return !wasRoot_ || dropped_; }

private:
    bool wasRoot_;
    bool dropped_ = false;
};

} // namespace testkit
