/*
 * Gives a test one directory per drive letter under a fresh base directory, with helpers that read
 * and write files there directly. The helpers find their files through root(), the same paths that
 * drives() hands to the program, so both sides work on the same files. The whole base goes with
 * the TempDrives object, so whatever uses its drives must be done by then.
 */
#include "tests/support/test_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace lura::test {

namespace fs = std::filesystem;

TempDrives::TempDrives(const std::string& letters, const fs::path& parent) : letters_(letters) {
    fs::path in = parent.empty() ? fs::temp_directory_path() : parent;
    // mkdtemp replaces the X's in place, so tests running at once get different directories.
    std::string pattern = (in / "lura-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    base_ = made;
    for (char letter : letters_) fs::create_directory(base_ / std::string(1, letter));
}

TempDrives::~TempDrives() {
    // With an error code given, a file that cannot be removed does not throw out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(base_, ignored);
}

fs::path TempDrives::root(char letter) const { return base_ / std::string(1, letter); }

Drives TempDrives::drives(char start) const {
    std::vector<std::pair<char, std::string>> roots;
    for (char letter : letters_) roots.emplace_back(letter, root(letter).string());
    return Drives::with_roots(roots, start);
}

void TempDrives::write_file(char letter, const std::string& relative,
                            const std::string& bytes) const {
    fs::path path = root(letter) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDrives::read_file(char letter, const std::string& relative) const {
    return file_bytes(root(letter) / relative);
}

bool TempDrives::exists(char letter, const std::string& relative) const {
    return fs::exists(root(letter) / relative);
}

std::map<std::string, std::string> TempDrives::snapshot(char letter) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root(letter))) {
        // Directories are skipped, so an empty one made or removed leaves the snapshot unchanged.
        if (!entry.is_regular_file()) continue;
        std::string relative = entry.path().lexically_relative(root(letter)).string();
        files[relative] = read_file(letter, relative);
    }
    return files;
}

std::string file_bytes(const fs::path& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Only saves reallocations: the loop below reads to the end whatever the size says.
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    char block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
        bytes.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool is_open(RecordFiles& records, int channel) {
    // A RuntimeError of whatever code counts as not open; other exceptions pass through.
    try {
        records.map_fields(channel, {});
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace lura::test
