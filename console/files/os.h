// The one seam under all file I/O. Every system call of the record layer, the
// file services and the command interpreter goes through it, so that tests
// can fail the Nth call, cut a write short or simulate a power cut.
// Calls follow POSIX: -1 (or a short count) with errno set on failure.
#pragma once

#include <sys/types.h>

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
    virtual int stat(const std::string& path, FileStatus& status) = 0;
    virtual int fstat(int fd, FileStatus& status) = 0;
};

// Lengths and offsets of files of any size (a status matrix of 4 GiB and more).
static_assert(sizeof(off_t) == 8);

// The real POSIX calls.
class PosixOs : public Os {
  public:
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
    int stat(const std::string& path, FileStatus& status) override;
    int fstat(int fd, FileStatus& status) override;
};

// A seam that passes every call on to another; fault injectors derive from it.
class ForwardingOs : public Os {
  public:
    explicit ForwardingOs(Os& next) : next_(next) {}
    int open(const std::string& path, int flags, mode_t mode) override {
        return next_.open(path, flags, mode);
    }
    int close(int fd) override { return next_.close(fd); }
    ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override {
        return next_.pread(fd, buffer, count, offset);
    }
    ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) override {
        return next_.pwrite(fd, buffer, count, offset);
    }
    int fsync(int fd) override { return next_.fsync(fd); }
    int rename(const std::string& from, const std::string& to) override {
        return next_.rename(from, to);
    }
    int unlink(const std::string& path) override { return next_.unlink(path); }
    int mkdir(const std::string& path, mode_t mode) override { return next_.mkdir(path, mode); }
    int rmdir(const std::string& path) override { return next_.rmdir(path); }
    int check_enterable_directory(const std::string& path) override {
        return next_.check_enterable_directory(path);
    }
    int list_directory(const std::string& path, std::vector<DirEntry>& entries) override {
        return next_.list_directory(path, entries);
    }
    int stat(const std::string& path, FileStatus& status) override {
        return next_.stat(path, status);
    }
    int fstat(int fd, FileStatus& status) override { return next_.fstat(fd, status); }

  protected:
    Os& next_;
};

}  // namespace lura
