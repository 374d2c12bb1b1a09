// A tmpfs of a few pages mounted over a directory for the length of a test,
// so that the kernel itself answers "No space left on device". Mounting
// needs root; a test skips without it.
#pragma once

#include <filesystem>
#include <string>

namespace lura::test {

class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& directory, size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    // Writes a file that takes every free block.
    void fill(const std::string& name) const;

  private:
    std::filesystem::path directory_;
    bool mounted_ = false;
    std::string why_not_;
};

}  // namespace lura::test
