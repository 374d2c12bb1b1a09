/*
 * Passes file system calls on to another implementation while numbering and logging them, and
 * injects one armed fault: an error, a shortened write or a crash. Nearly every call first goes
 * through begin(), which logs it and decides whether it may proceed. For a crash, the trees under
 * the given roots are copied into memory when the fault is armed, each fsync brings that copy up
 * to date, and the crash puts the directories back to it and throws. The fault therefore has to be
 * armed after the starting files exist and before the code under test runs.
 */
#include "tests/support/faulty_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "tests/support/test_system.h"

namespace lura::test {

namespace fs = std::filesystem;

namespace {

// Device and inode identify a file whatever its name, so synced contents stay attached to a file
// that is renamed later.
std::pair<dev_t, ino_t> id_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// A descriptor's own file, whatever mode it was opened in.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

// The early return keeps remove_all away from an empty path. The error_code overload is used
// because a destructor must not throw.
FaultyOs::~FaultyOs() {
    if (hold_directory_.empty()) return;
    std::error_code ignored;
    fs::remove_all(hold_directory_, ignored);
}

// One fault is held at a time, and arming another replaces it. The number n counts every logged
// operation since the object was made, not just those of one kind.
void FaultyOs::arm(Fault fault, int n) {
    fault_ = fault;
    armed_at_ = n;
}

// With n = 3, operation 3 alone fails, or 3 and everything after it when persistent.
void FaultyOs::fail_at(int n, int errno_value, bool persistent) {
    arm(Fault::fail, n);
    errno_value_ = errno_value;
    persistent_ = persistent;
}

// Takes effect only if operation n is a pwrite; on any other kind the number passes without a
// fault.
void FaultyOs::cut_write_at(int n, size_t bytes) {
    arm(Fault::cut, n);
    cut_bytes_ = bytes;
}

// What lies under the roots at this moment is taken as already safe on disk. Later changes survive
// the crash only if they are synced.
void FaultyOs::crash_at(int n, const std::vector<fs::path>& roots) {
    arm(Fault::crash, n);
    roots_ = roots;
    durable_entries_.clear();
    durable_contents_.clear();
    for (const fs::path& root : roots_) snapshot_tree(root);
}

std::string FaultyOs::log_text() const {
    std::ostringstream text;
    for (const Operation& operation : log_) {
        text << operation_line(operation) << '\n';
    }
    return text.str();
}

// A descriptor that was not opened through this object has no known path and is logged by number,
// such as "fd 7".
std::string FaultyOs::path_of(int fd) const {
    auto found = fd_paths_.find(fd);
    return found == fd_paths_.end() ? "fd " + std::to_string(fd) : found->second;
}

std::string operation_line(const FaultyOs::Operation& operation) {
    std::string line =
        std::to_string(operation.number) + ' ' + operation.kind + ' ' + operation.path;
    // A negative offset marks an operation without a byte range. With one, the line reads like "12
    // pwrite /c/NAME.DAT bytes 200+40", start and length.
    if (operation.offset < 0) return line;
    return line + " bytes " + std::to_string(operation.offset) + '+' +
           std::to_string(operation.count);
}

// On false the caller returns -1 at once, with errno already set and the real call not made. The
// operation is logged before the fault is checked, so a failed one appears in the log too.
bool FaultyOs::begin(const char* kind, const std::string& path, off_t offset, size_t count) {
    if (crashed_) {
        // Code that cleans up while the crash exception unwinds may still call in here. Refusing
        // it, without logging, keeps it from altering the rebuilt tree.
        errno = EIO;
        return false;
    }
    int number = operations() + 1;
    log_.push_back(Operation{number, kind, path, offset, count});
    if (fault_ == Fault::fail && (number == armed_at_ || (persistent_ && number > armed_at_))) {
        errno = errno_value_;
        return false;
    }
    // crash() throws, so the operation with the armed number is never carried out.
    if (fault_ == Fault::crash && number == armed_at_) crash();
    return true;
}

// --- The durable state -------------------------------------------------------

namespace {

// The entries of a directory with the inodes they name; symbolic links are
// not followed.
std::map<std::string, std::pair<struct stat, std::string>> read_entries(const std::string& path) {
    std::map<std::string, std::pair<struct stat, std::string>> entries;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return entries;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        std::string target;
        if (S_ISLNK(info.st_mode)) {
            char buffer[4096];
            ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, buffer, sizeof buffer);
            // readlinkat adds no terminating NUL, so the length it returns has to set the end of
            // the target.
            if (n > 0) target.assign(buffer, static_cast<size_t>(n));
        }
        entries[name] = {info, target};
    }
    ::closedir(dir);
    return entries;
}

}  // namespace

// Records names and contents separately: a directory maps names to file ids, and the ids map to
// bytes. Two hard links to one file thus share a single copy.
void FaultyOs::snapshot_tree(const fs::path& directory) {
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    Entries& entries = durable_entries_[id_of(info)];
    entries.clear();
    for (const auto& [name, found] : read_entries(directory)) {
        const auto& [entry_info, target] = found;
        Entry entry{id_of(entry_info), 'f', target};
        if (S_ISDIR(entry_info.st_mode)) {
            entry.kind = 'd';
            snapshot_tree(directory / name);
        } else if (S_ISLNK(entry_info.st_mode)) {
            entry.kind = 'l';
        } else {
            durable_contents_[entry.id] = file_bytes(directory / name);
        }
        entries[name] = entry;
    }
}

// Syncing a file saves its bytes but not its name, and syncing a directory saves its names but not
// the bytes or subdirectories behind them. A new file that was synced without its directory is
// therefore gone after the crash.
void FaultyOs::record_durable(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    if (S_ISREG(info.st_mode)) {
        durable_contents_[id_of(info)] = file_bytes(descriptor_path(fd));
        return;
    }
    if (!S_ISDIR(info.st_mode)) return;
    Entries entries;
    for (const auto& [name, found] : read_entries(descriptor_path(fd))) {
        const auto& [entry_info, target] = found;
        char kind = S_ISDIR(entry_info.st_mode) ? 'd' : S_ISLNK(entry_info.st_mode) ? 'l' : 'f';
        entries[name] = Entry{id_of(entry_info), kind, target};
    }
    durable_entries_[id_of(info)] = entries;
}

// Keeps a second link to a file about to lose its name. Otherwise its inode could be freed and
// given to a new file, which would then be mistaken for the old one in the durable records.
void FaultyOs::hold_inode(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    if (hold_directory_.empty()) {
        // Placed beside the first root: hard links cannot cross file systems, and inside the root
        // the directory would be swept away by the crash. Needs at least one root, which is why
        // callers come here only with a crash armed.
        std::string pattern = (roots_.front().parent_path() / ".faulty-os-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        hold_directory_ = pattern;
    }
    std::string held = (hold_directory_ / std::to_string(++held_)).string();
    ::link(path.c_str(), held.c_str());
}

void FaultyOs::rebuild(const fs::path& directory, const FileId& id) {
    auto found = durable_entries_.find(id);
    // A directory whose name was synced but whose own entries never were comes back empty.
    if (found == durable_entries_.end()) return;
    // Copied, since the erase below destroys the original.
    Entries entries = found->second;
    durable_entries_.erase(found);  // each directory is rebuilt once, even if its inode recurs
    for (const auto& [name, entry] : entries) {
        fs::path path = directory / name;
        if (entry.kind == 'd') {
            fs::create_directory(path);
            rebuild(path, entry.id);
        } else if (entry.kind == 'l') {
            fs::create_symlink(entry.target, path);
        } else {
            auto contents = durable_contents_.find(entry.id);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            // The file has been created by now, so one whose name was synced but not its contents
            // comes back with zero length.
            if (contents != durable_contents_.end()) {
                out.write(contents->second.data(),
                          static_cast<std::streamsize>(contents->second.size()));
            }
        }
    }
}

void FaultyOs::crash() {
    crashed_ = true;
    // The ids are read and every root is emptied before rebuilding starts. The root directories
    // themselves stay; only what is in them is replaced.
    std::vector<std::pair<fs::path, FileId>> trees;
    for (const fs::path& root : roots_) {
        struct stat info {};
        if (::lstat(root.c_str(), &info) == 0) trees.emplace_back(root, id_of(info));
    }
    for (const auto& [root, id] : trees) {
        for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
    }
    for (const auto& [root, id] : trees) rebuild(root, id);
    throw SimulatedCrash{armed_at_};
}

// --- The seam ------------------------------------------------------------------

int FaultyOs::open(const std::string& path, int flags, mode_t mode) {
    if (!begin("open", path)) return -1;
    int fd = next_.open(path, flags, mode);
    // The path is kept as opened, so writes after a rename are still logged under the old name.
    if (fd >= 0) fd_paths_[fd] = path;
    return fd;
}

int FaultyOs::close(int fd) {
    // The system hands out closed descriptor numbers again, so a stale path must not linger.
    // Closing is neither counted nor made to fail.
    fd_paths_.erase(fd);
    return next_.close(fd);
}

ssize_t FaultyOs::pread(int fd, void* buffer, size_t count, off_t offset) {
    if (!begin("pread", path_of(fd), offset, count)) return -1;
    return next_.pread(fd, buffer, count, offset);
}

ssize_t FaultyOs::pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (!begin("pwrite", path_of(fd), offset, count)) return -1;
    // begin() has just logged this write, so the current count is its own number. The caller gets
    // the short length back as from a real partial write, while the log keeps the length asked
    // for.
    if (fault_ == Fault::cut && operations() == armed_at_) count = std::min(count, cut_bytes_);
    return next_.pwrite(fd, buffer, count, offset);
}

// Never reaches the disk: the crash model is the seam's own, and a real sync
// would only make the tests wait for the device.
int FaultyOs::fsync(int fd) {
    if (!begin("fsync", path_of(fd))) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    // Saved after begin() has let the sync through, so a sync that fails or is itself the crash
    // point makes nothing durable.
    if (fault_ == Fault::crash) record_durable(fd);
    return 0;
}

int FaultyOs::rename(const std::string& from, const std::string& to) {
    if (!begin("rename", from + " -> " + to)) return -1;
    // The rename may drop the last name of a file already at the target, so that file is held
    // first. The source keeps its inode and needs no hold.
    if (fault_ == Fault::crash) hold_inode(to);
    return next_.rename(from, to);
}

int FaultyOs::unlink(const std::string& path) {
    if (!begin("unlink", path)) return -1;
    if (fault_ == Fault::crash) hold_inode(path);
    return next_.unlink(path);
}

int FaultyOs::mkdir(const std::string& path, mode_t mode) {
    if (!begin("mkdir", path)) return -1;
    return next_.mkdir(path, mode);
}

int FaultyOs::rmdir(const std::string& path) {
    if (!begin("rmdir", path)) return -1;
    return next_.rmdir(path);
}

int FaultyOs::check_enterable_directory(const std::string& path) {
    if (!begin("check_enterable_directory", path)) return -1;
    return next_.check_enterable_directory(path);
}

int FaultyOs::list_directory(const std::string& path, std::vector<DirEntry>& entries) {
    if (!begin("list_directory", path)) return -1;
    return next_.list_directory(path, entries);
}

int FaultyOs::list_names(const std::string& path, std::vector<std::string>& names) {
    if (!begin("list_names", path)) return -1;
    return next_.list_names(path, names);
}

int FaultyOs::stat(const std::string& path, FileStatus& status) {
    if (!begin("stat", path)) return -1;
    return next_.stat(path, status);
}

int FaultyOs::read_link(const std::string& path, std::string& target) {
    if (!begin("read_link", path)) return -1;
    return next_.read_link(path, target);
}

int FaultyOs::ftruncate(int fd, off_t length) {
    if (!begin("ftruncate", path_of(fd))) return -1;
    return next_.ftruncate(fd, length);
}

int FaultyOs::flock(int fd, int operation) {
    if (!begin("flock", path_of(fd))) return -1;
    return next_.flock(fd, operation);
}

int FaultyOs::fchmod(int fd, mode_t permissions) {
    if (!begin("fchmod", path_of(fd))) return -1;
    return next_.fchmod(fd, permissions);
}

int FaultyOs::set_modified(int fd, const timespec& modified) {
    if (!begin("set_modified", path_of(fd))) return -1;
    return next_.set_modified(fd, modified);
}

int FaultyOs::open_directory_watcher() {
    if (!begin("open_directory_watcher", "")) return -1;
    return next_.open_directory_watcher();
}

void FaultyOs::close_directory_watcher(int watcher) { next_.close_directory_watcher(watcher); }

int FaultyOs::watch_directory(int watcher, const std::string& path, FileStatus& directory) {
    if (!begin("watch_directory", path)) return -1;
    return next_.watch_directory(watcher, path, directory);
}

int FaultyOs::read_directory_changes(int watcher, std::vector<DirectoryChange>& changes) {
    if (!begin("read_directory_changes", "")) return -1;
    return next_.read_directory_changes(watcher, changes);
}

}  // namespace lura::test
