// A fault injector over the Os seam, after SQLite's test VFS and crash layer.
//
// Every call but close (of a descriptor or a directory watcher) is an
// operation, numbered from 1 in the order made.
// One fault can be armed at a time, at an operation number n:
//  - fail_at: operation n (and, when persistent, every one after it) fails
//    with the given errno without being performed;
//  - cut_write_at: when operation n is a pwrite, only its first bytes are
//    written and that short count is returned;
//  - crash_at: a power cut just before operation n; see below.
// A matrix test runs its step with k = 1, 2, ... until hit() says that the
// run ended before reaching operation k.
//
// fsync is counted and checked but never passed on: the tests need no real
// device sync, and the crash mode below keeps its own durable state.
//
// Durability model of the crash mode. Arming snapshots the trees under the
// given roots: every directory's entries (name -> inode) and every file's
// contents (per inode). From then on
//  - fsync of a regular file makes that inode's current contents durable;
//  - fsync of a directory (FileServices::sync_directory_of) makes that
//    directory's current entries durable: names created, renamed or removed
//    in it, with the inodes they name.
// At operation n the crash rebuilds every tree under the roots from the
// durable state alone: the names as each directory last made them durable,
// each file with its inode's durable contents. So a name whose directory was
// never synced disappears, an unsynced rename or unlink is undone (the file
// comes back with its durable contents), a file created since arming whose
// contents were never synced is empty, and a file changed without fsync has
// its arming contents back. Then SimulatedCrash is thrown. From then on the
// dead program reaches nothing: close passes through, every other call fails
// with EIO, and nothing more is counted.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/files/os.h"

namespace lura::test {

// Thrown at the crash point; no program catches it.
struct SimulatedCrash {
    int operation = 0;
};

class FaultyOs : public ForwardingOs {
  public:
    struct Operation {
        int number = 0;
        std::string kind;  // "open", "pwrite", "fsync", ...
        std::string path;  // for calls on a descriptor, the path it was opened with
        // The bytes a pread or pwrite asks for: count of them from offset.
        off_t offset = -1;
        size_t count = 0;
    };

    explicit FaultyOs(Os& next) : ForwardingOs(next) {}
    ~FaultyOs() override;
    FaultyOs(const FaultyOs&) = delete;
    FaultyOs& operator=(const FaultyOs&) = delete;

    void fail_at(int n, int errno_value, bool persistent = false);
    void cut_write_at(int n, size_t bytes);
    void crash_at(int n, const std::vector<std::filesystem::path>& roots);

    int operations() const { return static_cast<int>(log_.size()); }
    const std::vector<Operation>& log() const { return log_; }
    // One line per operation, for the message of a failing matrix case.
    std::string log_text() const;
    // Whether operation n of the armed fault was reached.
    bool hit() const { return armed_at_ > 0 && operations() >= armed_at_; }
    bool crashed() const { return crashed_; }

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
    enum class Fault { none, fail, cut, crash };
    using FileId = std::pair<dev_t, ino_t>;
    struct Entry {
        FileId id{};
        char kind = 'f';     // 'f' file, 'd' directory, 'l' symbolic link
        std::string target;  // of a symbolic link
    };
    using Entries = std::map<std::string, Entry>;

    // Counts the operation and applies a fail or crash fault; false when the
    // call is to fail (errno set).
    bool begin(const char* kind, const std::string& path, off_t offset = -1, size_t count = 0);
    std::string path_of(int fd) const;
    void arm(Fault fault, int n);

    void snapshot_tree(const std::filesystem::path& directory);
    void record_durable(int fd);
    // Keeps an inode that is about to lose its last name alive, so that its
    // number is not reused while a crash may still bring it back.
    void hold_inode(const std::string& path);
    void rebuild(const std::filesystem::path& directory, const FileId& id);
    [[noreturn]] void crash();

    Fault fault_ = Fault::none;
    int armed_at_ = 0;
    int errno_value_ = 0;
    bool persistent_ = false;
    size_t cut_bytes_ = 0;
    bool crashed_ = false;

    std::vector<Operation> log_;
    std::map<int, std::string> fd_paths_;

    std::vector<std::filesystem::path> roots_;
    std::map<FileId, Entries> durable_entries_;
    std::map<FileId, std::string> durable_contents_;
    std::filesystem::path hold_directory_;
    int held_ = 0;
};

// "7 pwrite /tmp/d/C/STAT.TMP bytes 0+65536": the operation, and for a read
// or a write the bytes it carries.
std::string operation_line(const FaultyOs::Operation& operation);

}  // namespace lura::test
