/*
 * Does an upgrade's file work with bare system calls. The inputs are read into the caller's Files
 * and written from there to a new backup, and only after the backup is synced does the data
 * directory change. Files are written through write_synced and directories made durable through
 * sync_directory, while check turns a failed call into an exception that stops the steps after it.
 */
#include "bench/upgrade_baseline.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace lura::bench {

namespace {

namespace fs = std::filesystem;

void check(bool done, const char* what) {
    if (!done) throw std::runtime_error(what);
}

// A file's fsync does not cover its name: a new or renamed entry is durable once its directory is
// synced.
void sync_directory(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    check(fd >= 0 && ::fsync(fd) == 0, "fsync of a directory");
    ::close(fd);
}

// Written, synced and given its name; the directory is synced later.
void write_synced(const fs::path& path, std::string_view bytes) {
    fs::path draft = path.string() + ".draft";
    // O_EXCL makes a draft that is already there an error instead of writing over it.
    int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    check(fd >= 0, "open for writing");
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    check(::fsync(fd) == 0, "fsync");
    ::close(fd);
    // Renamed only after the fsync, so the final name never stands for bytes not yet on the disk.
    check(::rename(draft.c_str(), path.c_str()) == 0, "rename");
}

}  // namespace

ReadFile::ReadFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    check(fd >= 0, "open for reading");
    struct stat status {};
    check(::fstat(fd, &status) == 0, "fstat");
    size_ = static_cast<size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file keeps a null memory_, which the destructor
    // skips.
    if (size_ > 0) {
        memory_ =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        check(memory_ != MAP_FAILED, "mmap");
        check(::read(fd, memory_, size_) == status.st_size, "read");
    }
    ::close(fd);
}

ReadFile::~ReadFile() {
    if (memory_) ::munmap(memory_, size_);
}

void do_upgrade_baseline(const UpgradeBaseline& work, const fs::path& data, const fs::path& backup,
                         Files& read) {
    list_directory(data);
    for (const std::string& name : work.inputs) read_file_into(data / name, read[name]);
    check(::mkdir(backup.c_str(), 0777) == 0, "mkdir");
    for (const std::string& name : work.inputs) write_synced(backup / name, read[name]);
    write_synced(backup / "lura-backup.json", work.record);
    sync_directory(backup);
    // The backup's own name is an entry of its parent.
    sync_directory(backup.parent_path());
    for (const auto& [name, bytes] : work.converted) write_synced(data / name, bytes);
    // The converted files' names must be durable before the inputs are deleted.
    sync_directory(data);
    for (const std::string& name : work.deletes) {
        check(::unlink((data / name).c_str()) == 0, "unlink");
    }
    sync_directory(data);
}

}  // namespace lura::bench
