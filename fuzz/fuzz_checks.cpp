/*
 * Runs a program on files cut from fuzzer bytes and checks what it leaves behind. run_on_drive_c()
 * writes the files to a temporary drive, records the current directory, runs the program and
 * compares directory trees afterwards. The tree it returns goes to the checks on single files,
 * which compare it with the files before the run. Each broken rule ends in require(), which
 * aborts.
 */
#include "fuzz/fuzz_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/headless_console.h"
#include "tests/support/test_system.h"

namespace lura::fuzz {

namespace fs = std::filesystem;

void require(bool holds, const std::string& rule) {
    if (holds) return;
    std::fprintf(stderr, "fuzz rule broken: %s\n", rule.c_str());
    std::abort();
}

Files cut_files(const uint8_t* data, size_t size, const std::vector<std::string>& names) {
    Files files;
    size_t at = 0;
    for (const std::string& name : names) {
        // Fewer than 4 bytes cannot hold a file's head, so this name and those after it stay
        // absent.
        if (size - at < 4) break;
        bool absent = data[at] & 1;
        // Bytes 5, 1, 0 give 5 + 256 = 261.
        size_t length = data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16;
        at += 4;
        // Cutting the length to what is left keeps at from passing size, so size - at never wraps
        // around.
        length = std::min(length, size - at);
        // A present file of length 0 still gets an entry, unlike an absent one, whose contents are
        // skipped all the same.
        if (!absent) files[name].assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return files;
}

namespace {

std::string contents_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The real file system with syncs that never wait for the disk: nothing
// here survives the run anyway.
class NoSyncOs : public ForwardingOs {
  public:
    using ForwardingOs::ForwardingOs;
    // The fstat keeps the failure of a bad descriptor, which a plain return of 0 would hide.
    int fsync(int fd) override {
        struct stat info {};
        return ::fstat(fd, &info);
    }
};

std::string current_directory() {
    std::error_code error;
    return fs::current_path(error).string();
}

}  // namespace

Files tree_of(const fs::path& directory) {
    Files files;
    std::error_code error;
    // An error ends the walk without a report; a directory that cannot be opened gives an empty
    // map.
    for (auto it = fs::recursive_directory_iterator(directory, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::string name = fs::relative(it->path(), directory).string();
        // Links are tested first because is_directory() follows them and would take a link to a
        // directory for a directory.
        if (it->is_symlink()) {
            files[name] = "-> " + fs::read_symlink(it->path(), error).string();
        } else if (it->is_directory()) {
            files[name + "/"] = "";
        } else {
            files[name] = contents_of(it->path());
        }
    }
    return files;
}

Files run_on_drive_c(const Files& files, const Program& program, int highest_status) {
    test::TempDrives drives("C");
    for (const auto& [name, bytes] : files) drives.write_file('C', name, bytes);
    const fs::path base = drives.root('C').parent_path();
    const std::string directory = current_directory();
    // Taken before the run, as the program could write by a relative path and so miss its drive.
    const Files around = tree_of(fs::path(directory));

    PosixOs real;
    NoSyncOs seam(real);
    try {
        int status = program(seam, drives.root('C'));
        require(status >= 0 && status <= highest_status, "the run ends with a known status");
    } catch (const ScriptExhausted&) {
        // A path that waits for more keys than the script has: no fault.
    }

    for (const auto& [name, bytes] : tree_of(base)) {
        // The drive's own directory is listed as "C/" and passes; the slash keeps a neighbour such
        // as "C2" from passing.
        require(name.starts_with("C/"), "nothing is made beside drive C: (" + name + ")");
    }
    require(current_directory() == directory, "the current directory stays");
    require(tree_of(fs::path(directory)) == around, "nothing changes in the current directory");
    return tree_of(drives.root('C'));
}

Drives only_drive_c(const fs::path& drive_c) {
    return Drives::with_roots({{'C', drive_c.string()}}, 'C');
}

void require_input_kept_or_converted(const Files& before, const Files& after,
                                     const std::string& input, const std::string& output) {
    // An input that was not there at the start sets no rule, whatever the run made.
    if (!before.count(input)) return;
    if (after.count(input)) {
        require(after.at(input) == before.at(input), input + " is unchanged while it is there");
    } else {
        require(after.count(output) > 0, input + " is gone only with " + output + " there");
    }
}

void require_unchanged(const Files& before, const Files& after, const std::string& name) {
    if (!before.count(name)) return;
    // The count comes first, so a lost file is reported as a broken rule and at() does not throw.
    require(after.count(name) && after.at(name) == before.at(name), name + " is unchanged");
}

}  // namespace lura::fuzz
