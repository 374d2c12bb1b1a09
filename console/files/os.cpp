#include "console/files/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lura {

// Never waits: a FIFO or a device under a file's name must not hang the
// program in open(). On a regular file the flag changes nothing.
int PosixOs::open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
}

int PosixOs::close(int fd) { return ::close(fd); }

ssize_t PosixOs::pread(int fd, void* buffer, size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}

ssize_t PosixOs::pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}

int PosixOs::fsync(int fd) { return ::fsync(fd); }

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
    return FileStatus{S_ISDIR(info.st_mode), S_ISREG(info.st_mode), info.st_size};
}

}  // namespace

int PosixOs::list_directory(const std::string& path, std::vector<DirEntry>& entries) {
    entries.clear();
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
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        DirEntry item{name, false, false};
        if (file_or_directory(dir, *entry, item)) entries.push_back(item);
    }
    ::closedir(dir);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return 0;
}

int PosixOs::stat(const std::string& path, FileStatus& status) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    status = status_of(info);
    return 0;
}

int PosixOs::fstat(int fd, FileStatus& status) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    status = status_of(info);
    return 0;
}

}  // namespace lura
