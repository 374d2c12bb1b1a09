#include "console/files/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lura {

int PosixOs::open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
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

int PosixOs::list_directory(const std::string& path, std::vector<DirEntry>& entries) {
    entries.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return -1;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        DirEntry item{name, false, false};
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0) {
            item.is_directory = S_ISDIR(info.st_mode);
            item.is_regular = S_ISREG(info.st_mode);
        }
        entries.push_back(item);
    }
    int err = errno;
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
    status.is_directory = S_ISDIR(info.st_mode);
    status.is_regular = S_ISREG(info.st_mode);
    status.size = info.st_size;
    return 0;
}

}  // namespace lura
