/*
 * Mounts a tmpfs of limited size over a directory and detaches it in the destructor; where the
 * mount fails, the reason is kept.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lura::test {

SmallDisk::SmallDisk(const std::filesystem::path& directory, size_t bytes) : directory_(directory) {
    std::filesystem::create_directories(directory_);
    std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", directory_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
}

SmallDisk::~SmallDisk() {
    // Detaching works even while a file there is still open.
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

void SmallDisk::fill(const std::string& name) const {
    int fd = ::open((directory_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    char block[4096] = {};
    // Ends when write fails on the full disk; without the mount that is the disk holding the
    // directory, so check mounted() first.
    while (::write(fd, block, sizeof block) > 0) {
    }
    ::close(fd);
}

}  // namespace lura::test
