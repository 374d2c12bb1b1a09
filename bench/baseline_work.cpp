/*
 * Does a case's file work with bare POSIX calls, where do_baseline_work runs the steps in order
 * and any failed check ends the work with an exception.
 */
#include "bench/baseline_work.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace lura::bench {

namespace fs = std::filesystem;

namespace {

void check(bool done, const char* what) {
    if (!done) throw std::runtime_error(what);
}

void write_and_rename(const fs::path& root, const std::string& name, const std::string& bytes) {
    fs::path draft = root / (name + ".draft");
    // O_EXCL makes the open fail if a draft of that name is already there.
    int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    check(fd >= 0, "open for writing");
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    // Synced before the rename, so that the final name does not come to stand for bytes still
    // unwritten.
    check(::fsync(fd) == 0, "fsync");
    ::close(fd);
    check(::rename(draft.c_str(), (root / name).c_str()) == 0, "rename");
}

}  // namespace

void list_directory(const fs::path& root) {
    DIR* directory = ::opendir(root.c_str());
    check(directory != nullptr, "opendir");
    size_t entries = 0;
    while (::readdir(directory) != nullptr) ++entries;
    ::closedir(directory);
    // The entries "." and ".." count too, so an empty directory passes.
    check(entries > 0, "readdir");
}

void read_file_into(const fs::path& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY);
    check(fd >= 0, "open for reading");
    struct stat status {};
    check(::fstat(fd, &status) == 0, "fstat");
    // Shrinking keeps the capacity, so only a file larger than those before it allocates.
    bytes.resize(static_cast<size_t>(status.st_size));
    check(::read(fd, bytes.data(), bytes.size()) == status.st_size, "read");
    ::close(fd);
}

int crash_safe_fsyncs(const Work& work) {
    bool changes = !work.writes.empty() || !work.deletes.empty();
    // Two writes and one delete give 3, deletes alone 1, reads alone 0.
    return static_cast<int>(work.writes.size()) + (changes ? 1 : 0);
}

void do_baseline_work(const Work& work, const fs::path& root) {
    list_directory(root);
    std::string bytes;
    for (const std::string& name : work.reads) read_file_into(root / name, bytes);
    for (const auto& [name, output] : work.writes) write_and_rename(root, name, output);
    for (const std::string& name : work.deletes) {
        check(::unlink((root / name).c_str()) == 0, "unlink");
    }
    if (crash_safe_fsyncs(work) == 0) return;
    // Renames and deletions change the directory itself, so one sync after the last of them covers
    // them all.
    int directory = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    check(directory >= 0, "open the directory");
    check(::fsync(directory) == 0, "fsync of the directory");
    ::close(directory);
}

}  // namespace lura::bench
