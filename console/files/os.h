// The one seam under all file I/O. Every system call of the record layer, the
// file services and the command interpreter goes through it, so that tests
// can fail the Nth call, cut a write short or simulate a power cut.
// Calls follow POSIX: -1 (or a short count) with errno set on failure.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace lura {

struct DirEntry {
    std::string name;
    bool is_directory = false;
    bool is_regular = false;
};

struct FileStatus {
    bool is_directory = false;
    bool is_regular = false;
    off_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t permissions = 0;  // the mode's permission bits
    timespec modified{};
};

// A change to the entries of a watched directory.
struct DirectoryChange {
    enum class Kind {
        added,
        removed,
        // What is known of the directory's entries no longer holds: the watch
        // ended, the directory was moved or removed, or changes were lost.
        lost,
    };
    Kind kind = Kind::lost;
    int watch = -1;  // -1 with lost: every watch
    std::string name;
};

class Os {
  public:
    virtual ~Os() = default;
    virtual int open(const std::string& path, int flags, mode_t mode) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t pread(int fd, void* buffer, size_t count, off_t offset) = 0;
    virtual ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) = 0;
    virtual int fsync(int fd) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;
    virtual int mkdir(const std::string& path, mode_t mode) = 0;
    virtual int rmdir(const std::string& path) = 0;
    // Whether the path is a directory that may be entered (search permission);
    // the process never changes its own working directory.
    virtual int check_enterable_directory(const std::string& path) = 0;
    // The files and directories in a directory, symbolic links followed.
    // "." and "..", entries that cannot be stat'ed (a dangling link, a link
    // loop) and entries of any other type (FIFOs, sockets, devices) are left
    // out: none of them is a DOS file.
    virtual int list_directory(const std::string& path, std::vector<DirEntry>& entries) = 0;
    // Every name in a directory but "." and "..", of whatever type.
    virtual int list_names(const std::string& path, std::vector<std::string>& names) = 0;
    virtual int stat(const std::string& path, FileStatus& status) = 0;
    virtual int fstat(int fd, FileStatus& status) = 0;
    // Where a symbolic link points, as it is written; EINVAL for an entry
    // that is no link.
    virtual int read_link(const std::string& path, std::string& target) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    // flock(2): the advisory lock of a whole file.
    virtual int flock(int fd, int operation) = 0;
    // The permission bits and the modification time of an open file, as a
    // copy that keeps its original's takes them.
    virtual int fchmod(int fd, mode_t permissions) = 0;
    virtual int set_modified(int fd, const timespec& modified) = 0;

    // A watcher: it collects the changes to the entries of the directories
    // watched through it, until it is closed.
    virtual int open_directory_watcher() = 0;
    virtual void close_directory_watcher(int watcher) = 0;
    // Starts watching the directory the path names now: the watch's number,
    // and that directory's status. Fails with ENOTSUP on a file system that
    // may change without telling (a network, user-space or overlay one).
    virtual int watch_directory(int watcher, const std::string& path, FileStatus& directory) = 0;
    // The changes that have arrived, in the order made; never waits.
    virtual int read_directory_changes(int watcher, std::vector<DirectoryChange>& changes) = 0;
};

// Whether a file system of this statfs type reports every change to a
// directory's entries to a watcher: local ones do, shared ones do not see
// what another machine changes.
bool reports_every_change(long file_system_type);

// Lengths and offsets of files of any size (a status matrix of 4 GiB and more).
static_assert(sizeof(off_t) == 8);

// The real POSIX calls. One that a signal cuts short (EINTR) is made once
// more; a second interruption is its failure.
class PosixOs : public Os {
  public:
    PosixOs() = default;
    ~PosixOs() override;
    PosixOs(const PosixOs&) = delete;
    PosixOs& operator=(const PosixOs&) = delete;

    int open(const std::string& path, int flags, mode_t mode) override;
    int close(int fd) override;
    ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override;
    ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) override;
    int fsync(int fd) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int mkdir(const std::string& path, mode_t mode) override;
    int rmdir(const std::string& path) override;
    int check_enterable_directory(const std::string& path) override;
    int list_directory(const std::string& path, std::vector<DirEntry>& entries) override;
    int list_names(const std::string& path, std::vector<std::string>& names) override;
    int stat(const std::string& path, FileStatus& status) override;
    int fstat(int fd, FileStatus& status) override;
    int read_link(const std::string& path, std::string& target) override;
    int ftruncate(int fd, off_t length) override;
    int flock(int fd, int operation) override;
    int fchmod(int fd, mode_t permissions) override;
    int set_modified(int fd, const timespec& modified) override;
    int open_directory_watcher() override;
    void close_directory_watcher(int watcher) override;
    int watch_directory(int watcher, const std::string& path, FileStatus& directory) override;
    int read_directory_changes(int watcher, std::vector<DirectoryChange>& changes) override;

  private:
    struct Watcher {
        std::set<int> watches;
        std::vector<DirectoryChange> changes;  // arrived, not yet read
    };
    // Hands each change that has arrived to the watchers of its directory.
    int collect_changes();

    // One inotify instance serves every watcher: closing one that watched
    // waits for the kernel's grace period (milliseconds), paid here once.
    int inotify_ = -1;
    std::map<int, Watcher> watchers_;
    int last_watcher_ = 0;
};

// A seam that passes every call on to another; fault injectors derive from it,
// and so does the file services' seam, which sends the gathered writes first.
class ForwardingOs : public Os {
  public:
    explicit ForwardingOs(Os& next) : next_(next) {}
    int open(const std::string& path, int flags, mode_t mode) override {
        before_each_call();
        return next_.open(path, flags, mode);
    }
    int close(int fd) override {
        before_each_call();
        return next_.close(fd);
    }
    ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override {
        before_each_call();
        return next_.pread(fd, buffer, count, offset);
    }
    ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) override {
        before_each_call();
        return next_.pwrite(fd, buffer, count, offset);
    }
    int fsync(int fd) override {
        before_each_call();
        return next_.fsync(fd);
    }
    int rename(const std::string& from, const std::string& to) override {
        before_each_call();
        return next_.rename(from, to);
    }
    int unlink(const std::string& path) override {
        before_each_call();
        return next_.unlink(path);
    }
    int mkdir(const std::string& path, mode_t mode) override {
        before_each_call();
        return next_.mkdir(path, mode);
    }
    int rmdir(const std::string& path) override {
        before_each_call();
        return next_.rmdir(path);
    }
    int check_enterable_directory(const std::string& path) override {
        before_each_call();
        return next_.check_enterable_directory(path);
    }
    int list_directory(const std::string& path, std::vector<DirEntry>& entries) override {
        before_each_call();
        return next_.list_directory(path, entries);
    }
    int stat(const std::string& path, FileStatus& status) override {
        before_each_call();
        return next_.stat(path, status);
    }
    int list_names(const std::string& path, std::vector<std::string>& names) override {
        before_each_call();
        return next_.list_names(path, names);
    }
    int fstat(int fd, FileStatus& status) override {
        before_each_call();
        return next_.fstat(fd, status);
    }
    int read_link(const std::string& path, std::string& target) override {
        before_each_call();
        return next_.read_link(path, target);
    }
    int ftruncate(int fd, off_t length) override {
        before_each_call();
        return next_.ftruncate(fd, length);
    }
    int flock(int fd, int operation) override {
        before_each_call();
        return next_.flock(fd, operation);
    }
    int fchmod(int fd, mode_t permissions) override {
        before_each_call();
        return next_.fchmod(fd, permissions);
    }
    int set_modified(int fd, const timespec& modified) override {
        before_each_call();
        return next_.set_modified(fd, modified);
    }
    int open_directory_watcher() override {
        before_each_call();
        return next_.open_directory_watcher();
    }
    void close_directory_watcher(int watcher) override {
        before_each_call();
        next_.close_directory_watcher(watcher);
    }
    int watch_directory(int watcher, const std::string& path, FileStatus& directory) override {
        before_each_call();
        return next_.watch_directory(watcher, path, directory);
    }
    int read_directory_changes(int watcher, std::vector<DirectoryChange>& changes) override {
        before_each_call();
        return next_.read_directory_changes(watcher, changes);
    }

  protected:
    // Runs before every call is passed on.
    virtual void before_each_call() {}

    Os& next_;
};

}  // namespace lura
