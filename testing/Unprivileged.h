#pragma once
// Runs a stretch of a test as a user without special rights, as the person at the desktop is: as root
// no permission would stop a write. Only the effective user changes, so root is back afterwards.

#include <grp.h>
#include <unistd.h>

#include <stdexcept>

namespace qelvane::testing {

constexpr uid_t kNobody = 65534;

class AsNobody {
  public:
    AsNobody() : wasRoot_(::geteuid() == 0) {
        if (wasRoot_ && (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)) {
            throw std::runtime_error("cannot take the rights of nobody");
        }
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;
    ~AsNobody() {
        if (wasRoot_) {
            [[maybe_unused]] const int user = ::seteuid(0);
            [[maybe_unused]] const int group = ::setegid(0);
        }
    }

  private:
    bool wasRoot_;
};

// For a child process about to start a program under test: it becomes nobody for good, or ends with 125.
inline void becomeNobodyInChild() {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(125);
    }
}

}  // namespace qelvane::testing
