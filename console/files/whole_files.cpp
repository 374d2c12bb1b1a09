/*
 * Reads, compares, writes and removes files by path in one call, keeping no state between calls.
 * System calls go through the Os passed in, and a failing one is raised as an error naming the
 * operation, except where is_directory answers false. The functions that need a descriptor hold it
 * in an OpenFile for their own scope. Reads and writes carry their own offset and loop, since one
 * call may move fewer bytes than asked.
 */
#include "console/files/whole_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "console/files/file_services.h"

namespace lura {

namespace {

// Closes the descriptor whichever way the scope is left.
class OpenFile {
  public:
    OpenFile(Os& os, const std::string& path, int flags, mode_t mode, FileOperation operation)
        : os_(os), fd_(os.open(path, flags, mode)) {
        // When this raises, the constructor has not finished, so the destructor does not run and
        // never closes a descriptor of -1.
        if (fd_ < 0) raise_os_error(errno, operation);
    }
    ~OpenFile() { os_.close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

  private:
    Os& os_;
    int fd_;
};

}  // namespace

Text read_whole_file(Os& os, const std::string& path) {
    OpenFile file(os, path, O_RDONLY, 0, FileOperation::open);
    // Straight into the text, as long as the file is: one read, and one
    // that finds its end, unless the file grows meanwhile.
    Text bytes;
    FileStatus status;
    // A size of 0 or a failed fstat is no error: the loop then gathers the bytes through its
    // append branch.
    if (os.fstat(file.fd(), status) == 0 && status.size > 0) {
        bytes.resize(static_cast<size_t>(status.size));
    }
    size_t done = 0;
    for (;;) {
        ssize_t n;
        if (done < bytes.size()) {
            n = os.pread(file.fd(), bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(done));
        } else {
            char more[65536];
            n = os.pread(file.fd(), more, sizeof more, static_cast<off_t>(done));
            if (n > 0) bytes.append(more, static_cast<size_t>(n));
        }
        if (n < 0) raise_os_error(errno, FileOperation::read);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    // A file that shrank after the fstat leaves unread zero bytes at the end; they are cut off
    // here.
    bytes.resize(done);
    return bytes;
}

bool file_holds(Os& os, const std::string& path, std::string_view bytes) {
    OpenFile file(os, path, O_RDONLY, 0, FileOperation::open);
    char part[65536];
    size_t done = 0;
    for (;;) {
        ssize_t n = os.pread(file.fd(), part, sizeof part, static_cast<off_t>(done));
        if (n < 0) raise_os_error(errno, FileOperation::read);
        if (n == 0) return done == bytes.size();
        // The min keeps substr from throwing once the file runs past the bytes. With 5 bytes
        // against a file of 7, a read of 7 meets a substr of 5, and the lengths differ.
        if (bytes.substr(std::min(done, bytes.size()), static_cast<size_t>(n)) !=
            std::string_view(part, static_cast<size_t>(n))) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
}

// O_EXCL makes an existing name an error, so nothing is overwritten. A failure after the open
// leaves the partial file at its name.
void write_new_file(Os& os, const std::string& path, const Text& bytes, const FileStatus* like) {
    OpenFile file(os, path, O_WRONLY | O_CREAT | O_EXCL, 0666, FileOperation::create);
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = os.pwrite(file.fd(), bytes.data() + written, bytes.size() - written,
                              static_cast<off_t>(written));
        if (n < 0) raise_os_error(errno, FileOperation::write);
        if (n == 0) raise_error(ErrorCode::disk_full);
        written += static_cast<size_t>(n);
    }
    if (like) {
        // The mode given to open is narrowed by the umask; fchmod is not.
        if (os.fchmod(file.fd(), like->permissions) != 0)
            raise_os_error(errno, FileOperation::write);
        // Set after the last write, which would move the time again, and before the fsync, which
        // then covers it.
        if (os.set_modified(file.fd(), like->modified) != 0) {
            raise_os_error(errno, FileOperation::write);
        }
    }
    if (os.fsync(file.fd()) != 0) raise_os_error(errno, FileOperation::sync);
}

// Syncing a file does not make its directory entry durable; that takes an fsync of the directory.
void sync_directory(Os& os, const std::string& path) {
    OpenFile directory(os, path, O_RDONLY | O_DIRECTORY, 0, FileOperation::sync);
    if (os.fsync(directory.fd()) != 0) raise_os_error(errno, FileOperation::sync);
}

void remove_file(Os& os, const std::string& path) {
    if (os.unlink(path) != 0) raise_os_error(errno, FileOperation::delete_file);
}

void make_directory(Os& os, const std::string& path) {
    if (os.mkdir(path, 0777) != 0) raise_os_error(errno, FileOperation::make_directory);
}

FileStatus file_status(Os& os, const std::string& path) {
    FileStatus status;
    if (os.stat(path, status) != 0) raise_os_error(errno, FileOperation::probe);
    return status;
}

bool is_directory(Os& os, const std::string& path) {
    FileStatus status;
    return os.stat(path, status) == 0 && status.is_directory;
}

}  // namespace lura
