#include "console/files/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace lura {

namespace {

// A call that a signal cut short is made once more; a second interruption
// is the call's failure, so that signals arriving without end cannot hold
// the program in a loop. close is never made again: Linux has closed the
// descriptor whatever it reports.
template <class Call>
auto retried_once(Call call) {
    auto result = call();
    if (result < 0 && errno == EINTR) result = call();
    return result;
}

}  // namespace

// Never waits: a FIFO or a device under a file's name must not hang the
// program in open(). On a regular file the flag changes nothing.
int PosixOs::open(const std::string& path, int flags, mode_t mode) {
    return retried_once([&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode); });
}

int PosixOs::close(int fd) { return ::close(fd); }

ssize_t PosixOs::pread(int fd, void* buffer, size_t count, off_t offset) {
    return retried_once([&] { return ::pread(fd, buffer, count, offset); });
}

ssize_t PosixOs::pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    return retried_once([&] { return ::pwrite(fd, buffer, count, offset); });
}

int PosixOs::fsync(int fd) {
    return retried_once([&] { return ::fsync(fd); });
}

int PosixOs::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}

int PosixOs::unlink(const std::string& path) { return ::unlink(path.c_str()); }

int PosixOs::mkdir(const std::string& path, mode_t mode) { return ::mkdir(path.c_str(), mode); }

int PosixOs::rmdir(const std::string& path) { return ::rmdir(path.c_str()); }

int PosixOs::check_enterable_directory(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return ::access(path.c_str(), X_OK);
}

namespace {

// The kind of a directory entry; false for one that is no file or directory
// or cannot be stat'ed.
bool file_or_directory(DIR* dir, const dirent& entry, DirEntry& item) {
    if (entry.d_type == DT_REG || entry.d_type == DT_DIR) {
        item.is_directory = entry.d_type == DT_DIR;
        item.is_regular = entry.d_type == DT_REG;
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry.d_name, &info, 0) != 0) return false;
    item.is_directory = S_ISDIR(info.st_mode);
    item.is_regular = S_ISREG(info.st_mode);
    return item.is_directory || item.is_regular;
}

FileStatus status_of(const struct stat& info) {
    return FileStatus{S_ISDIR(info.st_mode), S_ISREG(info.st_mode),
                      info.st_size,          info.st_dev,
                      info.st_ino,           static_cast<mode_t>(info.st_mode & 07777),
                      info.st_mtim};
}

bool is_dot_or_dot_dot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Calls f with every entry of the directory but "." and ".."; the error of
// opening or reading it.
template <class F>
int for_each_entry(const std::string& path, F f) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return -1;
    int err = 0;
    for (;;) {
        // Only readdir's own errno tells of a failure to read the directory.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            err = errno;
            break;
        }
        if (!is_dot_or_dot_dot(entry->d_name)) f(dir, *entry);
    }
    ::closedir(dir);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return 0;
}

}  // namespace

int PosixOs::list_directory(const std::string& path, std::vector<DirEntry>& entries) {
    entries.clear();
    DirEntry item;
    return for_each_entry(path, [&](DIR* dir, const dirent& entry) {
        if (file_or_directory(dir, entry, item)) {
            entries.push_back(DirEntry{entry.d_name, item.is_directory, item.is_regular});
        }
    });
}

int PosixOs::list_names(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    return for_each_entry(path,
                          [&](DIR*, const dirent& entry) { names.emplace_back(entry.d_name); });
}

int PosixOs::stat(const std::string& path, FileStatus& status) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    status = status_of(info);
    return 0;
}

int PosixOs::fchmod(int fd, mode_t permissions) { return ::fchmod(fd, permissions); }

int PosixOs::set_modified(int fd, const timespec& modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    return ::futimens(fd, times);
}

int PosixOs::fstat(int fd, FileStatus& status) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    status = status_of(info);
    return 0;
}

int PosixOs::read_link(const std::string& path, std::string& target) {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0) return -1;
    target.assign(buffer, static_cast<size_t>(length));
    return 0;
}

int PosixOs::ftruncate(int fd, off_t length) {
    return retried_once([&] { return ::ftruncate(fd, length); });
}

int PosixOs::flock(int fd, int operation) {
    return retried_once([&] { return ::flock(fd, operation); });
}

bool reports_every_change(long file_system_type) {
    switch (file_system_type) {
        case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
        case MSDOS_SUPER_MAGIC:  // vfat too
        case EXFAT_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

namespace {

constexpr size_t most_changes_kept = 16 * 1024;

constexpr uint32_t watched_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The watch goes on the directory that was opened and stat'ed, even if its
// path comes to name another one meanwhile.
int watch_open_directory(int watcher, int fd, FileStatus& directory) {
    struct statfs file_system {};
    struct stat info {};
    if (::fstatfs(fd, &file_system) != 0 || ::fstat(fd, &info) != 0) return -1;
    if (!reports_every_change(static_cast<long>(file_system.f_type))) {
        errno = ENOTSUP;
        return -1;
    }
    std::string opened = "/proc/self/fd/" + std::to_string(fd);
    int watch = ::inotify_add_watch(watcher, opened.c_str(), watched_changes);
    if (watch >= 0) directory = status_of(info);
    return watch;
}

DirectoryChange change_of(const inotify_event& event) {
    using Kind = DirectoryChange::Kind;
    std::string name = event.len > 0 ? event.name : "";
    if (event.mask & IN_Q_OVERFLOW) return {Kind::lost, -1, {}};
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) return {Kind::added, event.wd, name};
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) return {Kind::removed, event.wd, name};
    // IN_DELETE_SELF, IN_MOVE_SELF, IN_UNMOUNT, IN_IGNORED
    return {Kind::lost, event.wd, {}};
}

}  // namespace

PosixOs::~PosixOs() {
    if (inotify_ >= 0) ::close(inotify_);
}

int PosixOs::open_directory_watcher() {
    if (inotify_ < 0) inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0) return -1;
    watchers_[++last_watcher_];
    return last_watcher_;
}

void PosixOs::close_directory_watcher(int watcher) { watchers_.erase(watcher); }

int PosixOs::watch_directory(int watcher, const std::string& path, FileStatus& directory) {
    auto found = watchers_.find(watcher);
    if (found == watchers_.end()) {
        errno = EBADF;
        return -1;
    }
    // Changes that arrived before belong to the other watchers only.
    if (collect_changes() != 0) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int watch = watch_open_directory(inotify_, fd, directory);
    int err = errno;
    ::close(fd);
    if (watch >= 0) found->second.watches.insert(watch);
    errno = err;
    return watch;
}

int PosixOs::read_directory_changes(int watcher, std::vector<DirectoryChange>& changes) {
    changes.clear();
    auto found = watchers_.find(watcher);
    if (found == watchers_.end()) {
        errno = EBADF;
        return -1;
    }
    if (collect_changes() != 0) return -1;
    changes.swap(found->second.changes);
    return 0;
}

int PosixOs::collect_changes() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        ssize_t count = retried_once([&] { return ::read(inotify_, buffer, sizeof buffer); });
        if (count < 0 && errno == EAGAIN) return 0;
        if (count <= 0) return count == 0 ? 0 : -1;
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            DirectoryChange change = change_of(*event);
            for (auto& [number, watcher] : watchers_) {
                // A watcher that does not read loses its changes, as the
                // kernel's queue does.
                if (watcher.changes.size() >= most_changes_kept) {
                    watcher.changes.assign(1, DirectoryChange{DirectoryChange::Kind::lost, -1, {}});
                }
                if (change.watch == -1 || watcher.watches.count(change.watch)) {
                    watcher.changes.push_back(change);
                }
                // The watch is gone from the instance.
                if (event->mask & IN_IGNORED) watcher.watches.erase(event->wd);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace lura
