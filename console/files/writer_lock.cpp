#include "console/files/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace lura {

namespace {

std::string lock_path(const std::string& directory) {
    return directory + "/" + WriterLock::file_name;
}

// The holder's line, as "migr5-1 (process 1234)"; empty for a file that
// holds none (yet).
std::string holder_of(Os& os, int fd) {
    char buffer[256];
    ssize_t n = os.pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return {};
    std::string line(buffer, static_cast<size_t>(n));
    line = line.substr(0, line.find('\n'));
    size_t space = line.rfind(' ');
    if (space == std::string::npos) return line;
    return line.substr(0, space) + " (process " + line.substr(space + 1) + ")";
}

bool same_file(Os& os, int fd, const std::string& path) {
    FileStatus locked;
    FileStatus named;
    return os.fstat(fd, locked) == 0 && os.stat(path, named) == 0 &&
           locked.device == named.device && locked.inode == named.inode;
}

}  // namespace

WriterLock::Outcome WriterLock::take(const std::string& directory, const std::string& program,
                                     std::string& holder) {
    std::string path = lock_path(directory);
    // A reader's look at the lock holds it for a moment, and a holder
    // between its lock and its line has written nothing yet: a lock held
    // with no holder named is tried again for a while.
    for (int attempt = 0; attempt < 200; ++attempt) {
        int fd = os_.open(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
        // A directory that no one may write, or a disk that takes no new
        // file, needs no lock: the program meets it at its own writes, on its
        // own screens; a directory that is gone is the program's to report.
        if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM || errno == ENOENT ||
                       errno == ENOSPC || errno == EDQUOT)) {
            return Outcome::taken;
        }
        if (fd < 0) {
            holder = path + ": " + std::strerror(errno);
            return Outcome::failed;
        }
        if (os_.flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            holder = holder_of(os_, fd);
            os_.close(fd);
            if (err != EWOULDBLOCK) {
                holder = path + ": " + std::strerror(err);
                return Outcome::failed;
            }
            if (!holder.empty()) return Outcome::held;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // The file locked may have been deleted by the holder before us.
        if (!same_file(os_, fd, path)) {
            os_.close(fd);
            continue;
        }
        // The line only tells who holds the lock: on a full disk the lock
        // holds without it.
        std::string line = program + " " + std::to_string(getpid()) + "\n";
        if (os_.ftruncate(fd, 0) == 0) os_.pwrite(fd, line.data(), line.size(), 0);
        fd_ = fd;
        path_ = path;
        return Outcome::taken;
    }
    holder = "another program";
    return Outcome::held;
}

void WriterLock::release() {
    if (fd_ < 0) return;
    // Deleted while still held: whoever locks it next finds it gone.
    os_.unlink(path_);
    os_.close(fd_);
    fd_ = -1;
}

std::string writer_at_work(Os& os, const std::string& directory) {
    int fd = os.open(lock_path(directory), O_RDONLY | O_NOFOLLOW, 0);
    if (fd < 0) return {};
    std::string holder;
    if (os.flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        holder = holder_of(os, fd);
        if (holder.empty()) holder = "another program";
    }
    os.close(fd);
    return holder;
}

}  // namespace lura
