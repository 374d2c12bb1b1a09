// A conversion cut short at any file operation, by a failing call or by a
// power cut, loses and doubles nothing: the next run completes it with the
// bytes of an uninterrupted run, and no input is gone before its output is
// complete.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "tests/migrate51/data_set50.h"
#include "tests/support/faulty_os.h"

namespace lura::migr51_test {
namespace {

using Files = std::map<std::string, std::string>;
using test::FaultyOs;
using test::SimulatedCrash;

struct Conversion {
    const char* input;
    const char* output;
};

const Conversion conversions[] = {
    {"POEM.DAT", "POEMS.DAT"},
    {"PUBAMP.DAT", "PUBSAMP.DAT"},
    {"STATUS.DAT", "STAT.DAT"},
};

struct CleanConversion {
    Files files;
    std::vector<FaultyOs::Operation> operations;
};

CleanConversion clean_conversion(const DataSet& set) {
    Migr51Run run;
    write_data_set(run.drives, set);
    FaultyOs counting(run.os);
    run.console.keys(keys_of_a_run);
    run.run_on(counting);
    return {run.files(), counting.log()};
}

// Each input is either there untouched or gone with its output complete.
void expect_nothing_lost(const Files& files, const Files& original, const Files& converted) {
    for (const Conversion& c : conversions) {
        if (files.count(c.input)) {
            EXPECT_EQ(files.at(c.input), original.at(c.input)) << c.input << " changed";
        } else {
            EXPECT_TRUE(files.count(c.output) && files.at(c.output) == converted.at(c.output))
                << c.input << " is gone while " << c.output << " is not complete";
        }
    }
}

// Runs the conversion with a fault armed at operation k = 1, 2, ... until a
// run ends before reaching it; after each faulty run, a clean run. Only the
// operations of the given kind, when one is given.
void run_fault_matrix(const std::function<void(FaultyOs&, int k, const Migr51Run&)>& arm,
                      const std::string& only_kind = "") {
    DataSet set = sample_data_set();
    CleanConversion clean = clean_conversion(set);
    const Files& converted = clean.files;
    int k = 1;
    for (;; ++k) {
        if (!only_kind.empty() && k <= static_cast<int>(clean.operations.size()) &&
            clean.operations[static_cast<size_t>(k - 1)].kind != only_kind) {
            continue;
        }
        Migr51Run run;
        write_data_set(run.drives, set);
        Files original = run.files();
        FaultyOs faulty(run.os);
        arm(faulty, k, run);
        run.console.keys(keys_of_a_run);
        try {
            run.run_on(faulty);
        } catch (const SimulatedCrash&) {
        }
        if (!faulty.hit()) break;
        const FaultyOs::Operation& at = faulty.log()[static_cast<size_t>(k - 1)];
        SCOPED_TRACE("fault at operation " + std::to_string(k) + ": " + at.kind + " " + at.path);
        expect_nothing_lost(run.files(), original, converted);
        run.console.keys(keys_of_a_run);
        EXPECT_EQ(run.run(), 0);
        EXPECT_EQ(run.files(), converted);
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(k, static_cast<int>(clean.operations.size()) + 1);
}

TEST(Migr51CrashSafetyTest, FailedOperationThenACleanRunConverts) {
    run_fault_matrix([](FaultyOs& faulty, int k, const Migr51Run&) { faulty.fail_at(k, EIO); });
}

TEST(Migr51CrashSafetyTest, PowerCutThenACleanRunConverts) {
    run_fault_matrix([](FaultyOs& faulty, int k, const Migr51Run& run) {
        faulty.crash_at(k, {run.drives.root('C')});
    });
}

TEST(Migr51CrashSafetyTest, ShortWriteThenACleanRunConverts) {
    run_fault_matrix([](FaultyOs& faulty, int k, const Migr51Run&) { faulty.cut_write_at(k, 3); },
                     "pwrite");
}

}  // namespace
}  // namespace lura::migr51_test
