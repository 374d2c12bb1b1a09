#include "tests/support/temporary_files_in_memory.h"

#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

namespace lura::test {

void TemporaryFilesInMemory::SetUp() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lura-tests-in-memory-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    where_ = pattern;
    if (::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=256m") != 0) return;
    mounted_ = true;
    setenv("TMPDIR", where_.c_str(), 1);
}

void TemporaryFilesInMemory::TearDown() {
    // Detached, not unmounted: a child of a test may still hold a file there
    // for a moment, and a plain unmount would leave the mount behind for
    // good.
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    if (!where_.empty()) ::rmdir(where_.c_str());
}

}  // namespace lura::test
