// A program run in-process for tests: the headless console, a temporary
// directory per drive, the real file system under the fault seam, and a
// fixed date.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/system/system.h"
#include "tests/support/headless_console.h"

namespace lura::test {

class FixedClock : public Clock {
  public:
    explicit FixedClock(Date date = {2027, 3, 5}) : date(date) {}
    Date today() override { return date; }
    Date date;
};

// Temporary directories standing for drives; removed at the end of the test.
class TempDrives {
  public:
    // One directory per letter, e.g. "CA" for drives C: and A:, made in the
    // parent directory (the system's temporary directory unless given).
    explicit TempDrives(const std::string& letters = "C", const std::filesystem::path& parent = {});
    ~TempDrives();
    TempDrives(const TempDrives&) = delete;
    TempDrives& operator=(const TempDrives&) = delete;

    std::filesystem::path root(char letter) const;
    Drives drives(char start = 'C') const;

    // Whole-file helpers on drive paths such as "C:/LURA/NAME.DAT" given as
    // Linux paths relative to a drive root.
    void write_file(char letter, const std::string& relative, const std::string& bytes) const;
    std::string read_file(char letter, const std::string& relative) const;
    bool exists(char letter, const std::string& relative) const;
    // Every regular file below the drive root, by relative path, with contents.
    std::map<std::string, std::string> snapshot(char letter) const;

  private:
    std::filesystem::path base_;
    std::string letters_;
};

// The bytes of the file, or "" where it cannot be opened; read in blocks
// into one string, for the snapshots that tests take by the thousand.
std::string file_bytes(const std::filesystem::path& path);

// Whether the channel is open, as mapping no fields on it tells.
bool is_open(RecordFiles& records, int channel);

}  // namespace lura::test
