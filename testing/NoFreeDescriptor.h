#pragma once
// For the life of the object the process may open no more files: every descriptor up to the highest held
// is taken (open gives the lowest free one) and the limit is lowered to just above it, so that the next
// open fails with EMFILE. Whatever the code under test needs made beforehand (under the sanitizers a
// temporary made while no descriptor is free is reported as being of the wrong type) is made before it.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace qelvane::testing {

class NoFreeDescriptor {
  public:
    NoFreeDescriptor() {
        if (::getrlimit(RLIMIT_NOFILE, &before_) != 0) {
            throw std::runtime_error("cannot read the limit of open files");
        }
        for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
             fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
            held_.push_back(fd);
            if (fd >= 63) {
                break;
            }
        }
        if (held_.empty()) {
            throw std::runtime_error("no descriptor to hold");
        }
        rlimit lowered = before_;
        lowered.rlim_cur = static_cast<rlim_t>(*std::max_element(held_.begin(), held_.end())) + 1;
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
            release();
            throw std::runtime_error("cannot lower the limit of open files");
        }
    }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;
    ~NoFreeDescriptor() {
        ::setrlimit(RLIMIT_NOFILE, &before_);
        release();
    }

  private:
    void release() {
        for (const int fd : held_) {
            ::close(fd);
        }
        held_.clear();
    }

    rlimit before_{};
    std::vector<int> held_;
};

}  // namespace qelvane::testing
