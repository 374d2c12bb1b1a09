// What every fuzz target needs: the fuzzer's bytes cut into the files of a
// data set, a data set's directory read back, and a broken rule reported as
// a crash so that the fuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/files/drives.h"
#include "console/files/os.h"

namespace lura::fuzz {

using Files = std::map<std::string, std::string>;

// Ends the process with the rule on standard error when it does not hold.
void require(bool holds, const std::string& rule);

// The bytes as files, one after another, each given by one byte (odd: the
// file is absent) and a length of three bytes, low byte first, then its
// contents; what the bytes do not reach is absent.
Files cut_files(const uint8_t* data, size_t size, const std::vector<std::string>& names);

// Every file below a directory, by relative path, with its contents, and
// every directory as a name ending in '/'.
Files tree_of(const std::filesystem::path& directory);

// A program run on drive C: holding the files, on the real file system
// except that no sync waits for the disk. Checks what holds for every run:
// it ends with a status from 0 to the highest or waits for a key past the
// end of the script, changes nothing beside drive C:, and leaves the current
// directory as it was. Gives drive C: as the run left it.
using Program = std::function<int(Os&, const std::filesystem::path& drive_c)>;
Files run_on_drive_c(const Files& files, const Program& program, int highest_status = 1);

// Drive C: alone, at that directory, and the current drive.
Drives only_drive_c(const std::filesystem::path& drive_c);

// Where an input may go: either it is there as it was, or it is gone and
// its output is there.
void require_input_kept_or_converted(const Files& before, const Files& after,
                                     const std::string& input, const std::string& output);
void require_unchanged(const Files& before, const Files& after, const std::string& name);

}  // namespace lura::fuzz
