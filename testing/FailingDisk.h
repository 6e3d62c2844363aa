#pragma once
// The platform's files on a disk that takes at most `chunk` bytes a call, fills up after `capacity`
// bytes, or fails to flush.

#include "files/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <limits>

namespace qelvane::testing {

class FailingDisk : public NativeFileSystem {
  public:
    std::size_t chunk = std::numeric_limits<std::size_t>::max();
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    bool flushFails = false;
    std::size_t written = 0;

    long writeSome(int fd, const char* data, std::size_t size) override {
        if (written >= capacity) {
            errno = ENOSPC;
            return -1;
        }
        const long n = NativeFileSystem::writeSome(fd, data, std::min({size, chunk, capacity - written}));
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        }
        return n;
    }
    int flushToDisk(int fd) override {
        if (flushFails) {
            errno = EIO;
            return -1;
        }
        return NativeFileSystem::flushToDisk(fd);
    }
};

}  // namespace qelvane::testing
