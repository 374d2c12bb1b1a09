// MIGR6-0 cut short at every file operation, by a failure or by a power cut,
// then run again: no file is lost, and the end is that of one clean run.
#include <errno.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/migrate60/release51_set.h"
#include "tests/support/faulty_os.h"

namespace lura::test {
namespace {

struct Fault {
    const char* name;
    std::function<void(FaultyOs&, int k, const TempDrives&)> arm;
};

const Fault faults[] = {
    {"failure", [](FaultyOs& os, int k, const TempDrives&) { os.fail_at(k, EIO); }},
    {"failure from then on",
     [](FaultyOs& os, int k, const TempDrives&) { os.fail_at(k, ENOSPC, true); }},
    {"short write", [](FaultyOs& os, int k, const TempDrives&) { os.cut_write_at(k, 100); }},
    {"crash",
     [](FaultyOs& os, int k, const TempDrives& drives) { os.crash_at(k, {drives.root('C')}); }},
};

struct Start {
    const char* name;
    Files files;
};

// Each old file goes only once its conversion is complete under its name.
void expect_nothing_lost(const Files& files, const Files& converted) {
    for (auto [old_name, new_name] :
         {std::pair{"PUBSAMP.DAT", "PUBAMP6.DAT"}, std::pair{"POEMS.DAT", "POEM6.DAT"}}) {
        if (files.count(old_name)) continue;
        auto found = files.find(new_name);
        ASSERT_NE(found, files.end()) << old_name << " is gone without " << new_name;
        EXPECT_EQ(found->second, converted.at(new_name)) << new_name << " is not complete";
    }
    EXPECT_EQ(files.at("PUB.DAT"), converted.at("PUB.DAT"));
    EXPECT_EQ(files.at("STAT.DAT"), converted.at("STAT.DAT"));
}

void run_matrix(const Start& start, const Files& converted) {
    for (const Fault& fault : faults) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(start.name) + ", " + fault.name + " at operation " +
                         std::to_string(k));
            TempDrives drives;
            write_files(drives, start.files);
            PosixOs real;
            FaultyOs faulty(real);
            fault.arm(faulty, k, drives);
            try {
                // Done, or ended on the failure.
                EXPECT_LE(run_migr60(faulty, drives), 1);
            } catch (const SimulatedCrash&) {
            }
            expect_nothing_lost(drives.snapshot('C'), converted);

            EXPECT_EQ(run_migr60(real, drives), 0);
            EXPECT_EQ(drives.snapshot('C'), converted) << faulty.log_text();
            if (testing::Test::HasFailure() || !faulty.hit()) break;
        }
    }
}

TEST(Migr60Faults, EveryOperationOfAFullConversion) {
    Release51Set set;
    run_matrix({"a release-5.1 set", set.files()}, converted_files(set));
}

// The state of a run cut short after both renames: the old files beside their
// conversions, and a file in progress from a run before.
TEST(Migr60Faults, EveryOperationOfARunAfterTheRenames) {
    Release51Set set;
    Files converted = converted_files(set);
    Files files = set.files();
    files["PUBAMP6.DAT"] = converted["PUBAMP6.DAT"];
    files["POEM6.DAT"] = converted["POEM6.DAT"];
    files["POEM6.TMP"] = std::string(50, 'z');
    run_matrix({"old files beside their conversions", files}, converted);
}

}  // namespace
}  // namespace lura::test
