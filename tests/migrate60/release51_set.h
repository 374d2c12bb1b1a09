// Release-5.1 data sets for the MIGR6-0 tests, written from a compact
// description, the release-6 files the conversion tables give for them, and
// an in-process run of MIGR6-0.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "console/files/os.h"
#include "tests/support/headless_console.h"
#include "tests/support/test_system.h"

namespace lura::test {

using Files = std::map<std::string, std::string>;

// Every field is filled to its whole width with a text of its own, so that a
// byte out of place shows in a comparison.
struct Release51Set {
    int16_t last_publisher_index = 3;
    std::vector<int16_t> item_rows = {0, 5, 2, 9, 7};  // one per item

    int16_t last_item_index() const { return static_cast<int16_t>(item_rows.size() - 1); }
    std::string pub_dat() const;
    std::string pubsamp_dat() const;  // 162 records
    std::string poems_dat() const;
    std::string stat_dat() const;
    // PUB.DAT, PUBSAMP.DAT, POEMS.DAT and STAT.DAT on drive C:.
    Files files() const;
    void write(const TempDrives& drives) const;
};

// Record r (from 1) of a file of records, zero bytes past its end.
std::string record_of(const std::string& file, int record_length, int r);

// PUBAMP6.DAT and POEM6.DAT as the conversion tables build them.
std::string expected_pubamp6(const std::string& pubsamp, int last_publisher_index);
std::string expected_poem6(const std::string& poems);

// The files of a set after one uninterrupted conversion.
Files converted_files(const Release51Set& set);

void write_files(const TempDrives& drives, const Files& files);

// A run of MIGR6-0 on drive C: that presses a key at the introduction. A
// crash of a FaultyOs passes through.
int run_migr60(Os& os, const TempDrives& drives, HeadlessConsole& console);
int run_migr60(Os& os, const TempDrives& drives);

// 25 lines, the given ones first.
std::vector<std::string> screen_of(std::vector<std::string> lines);

// MIGR6-0's first screen, and its last after converting both files.
inline const std::vector<std::string> introduction = screen_of({
    "This program changes the format of 2 files used by the LURA program, version",
    "5.1 to those needed by version 6.0.",
    "",
    "Put the LURA data disk in the default drive (flopy) or make the LURA",
    "subdirectory the default (hard drive).",
    "",
    "Then hit any key to continue.",
});

inline const std::vector<std::string> both_converted = screen_of({
    "The MIGR-6 program is now running.  Please wait.",
    "",
    "The PUBSAMP.DAT file has been converted to the PUBAMP6.DAT file for use",
    "with LURA, version 6.0.",
    "",
    "The POEMS.DAT file has been converted to the POEM6.DAT file for use",
    "with LURA, version 6.0.",
    "",
    "You are now ready to run LURA, version 6.0.",
});

}  // namespace lura::test
