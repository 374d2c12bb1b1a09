// What a program with no overhead would do for the same result, the
// baseline of every case: read each input once, write each output once
// under a draft name, sync it and rename it over, delete the inputs the
// program deletes, and sync the directory once. That is the least that is
// safe against a crash. The directory is listed once, as the programs must
// match names without regard to case.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lura::bench {

using Files = std::map<std::string, std::string>;

struct Work {
    std::vector<std::string> reads;
    Files writes;
    std::vector<std::string> deletes;
};

// Into a text that keeps its room: read again into the same text, a file
// costs its read alone, not the first touch of new memory.
void read_file_into(const std::filesystem::path& path, std::string& bytes);
void list_directory(const std::filesystem::path& root);

// The fsyncs that the work makes: one per output, one for the directory.
int crash_safe_fsyncs(const Work& work);

// Throws std::runtime_error when a call fails.
void do_baseline_work(const Work& work, const std::filesystem::path& root);

}  // namespace lura::bench
