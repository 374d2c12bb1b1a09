// A disk on which a directory cannot be synced, as network and shared
// folders answer: every fsync of a directory fails with the given errno;
// every other call goes on to the disk below.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <set>

#include "console/files/os.h"

namespace lura::test {

class RefusedDirectorySync : public ForwardingOs {
  public:
    RefusedDirectorySync(Os& next, int errno_value) : ForwardingOs(next), errno_(errno_value) {}

    int open(const std::string& path, int flags, mode_t mode) override {
        int fd = ForwardingOs::open(path, flags, mode);
        if (fd >= 0 && (flags & O_DIRECTORY)) directories_.insert(fd);
        return fd;
    }
    int close(int fd) override {
        directories_.erase(fd);
        return ForwardingOs::close(fd);
    }
    int fsync(int fd) override {
        if (!directories_.count(fd)) return ForwardingOs::fsync(fd);
        ++refused;
        errno = errno_;
        return -1;
    }

    int refused = 0;

  private:
    int errno_;
    std::set<int> directories_;
};

}  // namespace lura::test
