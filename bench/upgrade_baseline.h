// The least work that gives an upgrade's result, in-process and as a
// process of its own: read each input once; write each copy and the record
// into the new backup, each synced before its rename, then the backup and
// its parent; write each converted file, synced before its rename, then the
// data directory; delete the inputs that go, and sync the directory again.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/baseline_work.h"

namespace lura::bench {

// The bytes are held by the caller.
struct UpgradeBaseline {
    std::vector<std::string> inputs;                    // read and copied
    std::string_view record;                            // the backup's record
    std::map<std::string, std::string_view> converted;  // the files the upgrade adds
    std::vector<std::string> deletes;
};

// The bytes of a file read into memory mapped for them, which goes back
// when they do.
class ReadFile {
  public:
    explicit ReadFile(const std::filesystem::path& path);
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    std::string_view bytes() const { return {static_cast<const char*>(memory_), size_}; }

  private:
    void* memory_ = nullptr;
    size_t size_ = 0;
};

// `read`: where the inputs are read to. Throws std::runtime_error when a
// call fails.
void do_upgrade_baseline(const UpgradeBaseline& work, const std::filesystem::path& data,
                         const std::filesystem::path& backup, Files& read);

}  // namespace lura::bench
