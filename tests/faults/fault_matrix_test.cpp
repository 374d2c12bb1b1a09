// One fault and crash matrix over the three programs that write data files.
// Each run is cut short at one file operation, by a failing call, a short
// write or a power cut, and then run again: nothing is lost on the way, and
// the end is that of one uninterrupted run.
//
// A failure or a short write is tried at every operation of its kind. A power
// cut only at the start, just after each sync and after the end: the seam
// keeps nothing that was not synced, so every cut between two syncs leaves
// the state of the cut just after the first of them.
#include <errno.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "migrate51/migr51.h"
#include "migrate60/migr60.h"
#include "setup/lurai.h"
#include "tests/migrate51/data_set50.h"
#include "tests/migrate60/release51_set.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/faulty_os.h"
#include "tests/support/temporary_files_in_memory.h"
#include "tests/support/test_system.h"

namespace lura::fault_matrix_test {
namespace {

using Files = std::map<std::string, std::string>;
using test::FaultyOs;
using test::FixedClock;
using test::SimulatedCrash;
using test::TempDrives;

// The matrix makes, renames and deletes thousands of files.
const auto* const in_memory = ::testing::AddGlobalTestEnvironment(new test::TemporaryFilesInMemory);

struct Writer {
    Files start;  // drive C: before the run
    // The run on drive C:, with every key it may wait for.
    std::function<int(Os&, const TempDrives&)> run;
    // What holds after a run cut short, before the next one.
    std::function<void(const Files& files, const Files& start, const Files& done)>
        expect_nothing_lost;
    // The end of an uninterrupted run, when the test knows it beforehand.
    std::optional<Files> done{};
};

// Option E on a directory with NAME.DAT alone. The next run finds data
// files and asks before it overwrites them; a failure waits for a key.
Writer option_e() {
    Files start = {{"NAME.DAT", lurai_test::settings_record("BPA", 0, "N0000000")}};
    auto run = [](Os& os, const TempDrives& drives) {
        HeadlessConsole console;
        console.keys("EYx");
        FixedClock clock;
        System sys("LURAI", console, os, drives.drives('C'), clock);
        Lurai lurai(sys);
        try {
            return sys.run([&] { start_up(lurai); });
        } catch (const ScriptExhausted&) {
            // NAME.DAT could not be read: the first run through options A
            // to D waits for answers, and the user leaves it there.
            return 1;
        }
    };
    auto expect_nothing_lost = [](const Files& files, const Files& start, const Files&) {
        ASSERT_TRUE(files.count("NAME.DAT")) << "NAME.DAT is gone";
        EXPECT_EQ(files.at("NAME.DAT"), start.at("NAME.DAT")) << "NAME.DAT changed";
    };
    return {start, run, expect_nothing_lost};
}

// MIGR5-1 on the sample release-5.0 set: each input is either there
// untouched or gone with its output complete.
Writer migr51() {
    using namespace migr51_test;
    DataSet set = sample_data_set();
    Files start = {{"POEM.DAT", poem_dat(set)},
                   {"PUB.DAT", pub_dat(set)},
                   {"PUBAMP.DAT", pubamp_dat(set)},
                   {"STATUS.DAT", status_dat(set)}};
    auto expect_nothing_lost = [](const Files& files, const Files& start, const Files& done) {
        for (auto [input, output] :
             {std::pair{"POEM.DAT", "POEMS.DAT"}, std::pair{"PUBAMP.DAT", "PUBSAMP.DAT"},
              std::pair{"STATUS.DAT", "STAT.DAT"}}) {
            if (files.count(input)) {
                EXPECT_EQ(files.at(input), start.at(input)) << input << " changed";
            } else {
                EXPECT_TRUE(files.count(output) && files.at(output) == done.at(output))
                    << input << " is gone while " << output << " is not complete";
            }
        }
    };
    return {start, run_migr51, expect_nothing_lost};
}

// MIGR6-0: each old file goes only once its conversion is complete under its
// name, and the files it keeps stay as they are.
void expect_release51_kept(const Files& files, const Files&, const Files& done) {
    for (auto [old_name, new_name] :
         {std::pair{"PUBSAMP.DAT", "PUBAMP6.DAT"}, std::pair{"POEMS.DAT", "POEM6.DAT"}}) {
        if (files.count(old_name)) continue;
        auto found = files.find(new_name);
        ASSERT_NE(found, files.end()) << old_name << " is gone without " << new_name;
        EXPECT_EQ(found->second, done.at(new_name)) << new_name << " is not complete";
    }
    EXPECT_EQ(files.at("PUB.DAT"), done.at("PUB.DAT"));
    EXPECT_EQ(files.at("STAT.DAT"), done.at("STAT.DAT"));
}

int run_migr60(Os& os, const TempDrives& drives) { return test::run_migr60(os, drives); }

Writer migr60() {
    test::Release51Set set;
    return {set.files(), run_migr60, expect_release51_kept, test::converted_files(set)};
}

// The state of a run cut short after both renames: the old files beside
// their conversions. (A file named like a draft beside them is the user's,
// and stays, unless a failed probe makes the run write that output again.)
Writer migr60_after_the_renames() {
    test::Release51Set set;
    Files converted = test::converted_files(set);
    Files files = set.files();
    files["PUBAMP6.DAT"] = converted["PUBAMP6.DAT"];
    files["POEM6.DAT"] = converted["POEM6.DAT"];
    return {files, run_migr60, expect_release51_kept, converted};
}

struct Fault {
    std::string name;
    const char* only_kind;  // the operations tried; nullptr for every one
    std::function<void(FaultyOs&, int k, const TempDrives&)> arm;
};

const Fault failure{"Failure", nullptr,
                    [](FaultyOs& os, int k, const TempDrives&) { os.fail_at(k, EIO); }};
const Fault failure_from_then_on{
    "FailureFromThenOn", nullptr,
    [](FaultyOs& os, int k, const TempDrives&) { os.fail_at(k, ENOSPC, true); }};
const Fault short_write{"ShortWrite", "pwrite",
                        [](FaultyOs& os, int k, const TempDrives&) { os.cut_write_at(k, 3); }};
const Fault crash{"Crash", "fsync", [](FaultyOs& os, int k, const TempDrives& drives) {
                      os.crash_at(k, {drives.root('C')});
                  }};

// Where the fault is armed: each operation of its kind, or for a crash the
// start and the operation after each sync; last, one past the end.
std::vector<int> fault_points(const Fault& fault, const std::vector<FaultyOs::Operation>& log) {
    std::vector<int> points;
    if (&fault == &crash) points.push_back(1);
    for (const FaultyOs::Operation& operation : log) {
        if (fault.only_kind && operation.kind != fault.only_kind) continue;
        int point = &fault == &crash ? operation.number + 1 : operation.number;
        if (point <= static_cast<int>(log.size())) points.push_back(point);
    }
    points.push_back(static_cast<int>(log.size()) + 1);
    return points;
}

Files files_of(const TempDrives& drives) { return drives.snapshot('C'); }

struct CleanRun {
    Files done;
    std::vector<FaultyOs::Operation> log;
};

// One uninterrupted run, through the seam so that its syncs stay off the disk.
CleanRun clean_run(const Writer& writer) {
    TempDrives drives;
    test::write_files(drives, writer.start);
    PosixOs real;
    FaultyOs counting(real);
    EXPECT_EQ(writer.run(counting, drives), 0);
    return {files_of(drives), counting.log()};
}

struct Case {
    const char* writer_name;
    std::function<Writer()> writer;
    const Fault* fault;
    int part;   // from 1
    int parts;  // the fault points are dealt out over this many cases
};

class FaultMatrix : public testing::TestWithParam<Case> {};

// A run with the fault at k, then a run without.
void run_with_fault_at(const Writer& writer, const Fault& fault, int k, const CleanRun& clean) {
    const int end = static_cast<int>(clean.log.size()) + 1;
    TempDrives drives;
    test::write_files(drives, writer.start);
    PosixOs real;
    FaultyOs faulty(real);
    fault.arm(faulty, k, drives);
    try {
        // Done, or ended on the failure.
        int status = writer.run(faulty, drives);
        EXPECT_LE(status, 1);
        if (k == end) {
            EXPECT_EQ(status, 0);
        }
        if (k == end && &fault == &crash) {
            FileStatus status;
            EXPECT_THROW(faulty.stat(drives.root('C').string(), status), SimulatedCrash);
        }
    } catch (const SimulatedCrash&) {
    }
    if (k == end) {
        EXPECT_EQ(faulty.operations(), end - 1 + (&fault == &crash ? 1 : 0))
            << "a run differs from the one counted";
    } else {
        EXPECT_TRUE(faulty.hit()) << "a run differs from the one counted";
    }
    writer.expect_nothing_lost(files_of(drives), writer.start, clean.done);

    FaultyOs next(real);
    EXPECT_EQ(writer.run(next, drives), 0);
    EXPECT_EQ(files_of(drives), clean.done) << faulty.log_text();
}

TEST_P(FaultMatrix, NothingLostAndTheNextRunCompletes) {
    const Case& c = GetParam();
    Writer writer = c.writer();
    CleanRun clean = clean_run(writer);
    if (writer.done) {
        ASSERT_EQ(clean.done, *writer.done);
    }
    std::vector<int> points = fault_points(*c.fault, clean.log);
    for (size_t i = static_cast<size_t>(c.part - 1); i < points.size();
         i += static_cast<size_t>(c.parts)) {
        int k = points[i];
        // Named by what the operation carries: the file and its bytes.
        std::string at = k <= static_cast<int>(clean.log.size())
                             ? test::operation_line(clean.log[static_cast<size_t>(k - 1)])
                             : std::to_string(k) + ", the end";
        SCOPED_TRACE(c.fault->name + " at operation " + at);
        run_with_fault_at(writer, *c.fault, k, clean);
        if (HasFailure()) break;
    }
}

// Each writer with each fault, dealt out over parts that ctest runs side by
// side.
std::vector<Case> cases() {
    struct Row {
        const char* writer_name;
        std::function<Writer()> writer;
        const Fault* fault;
        int parts;
    };
    const Row rows[] = {
        {"OptionE", option_e, &failure, 3},
        {"OptionE", option_e, &short_write, 2},
        {"OptionE", option_e, &crash, 1},
        {"Migr51", migr51, &failure, 4},
        {"Migr51", migr51, &short_write, 2},
        {"Migr51", migr51, &crash, 1},
        {"Migr60", migr60, &failure, 1},
        {"Migr60", migr60, &failure_from_then_on, 1},
        {"Migr60", migr60, &short_write, 1},
        {"Migr60", migr60, &crash, 1},
        {"Migr60AfterTheRenames", migr60_after_the_renames, &failure, 1},
        {"Migr60AfterTheRenames", migr60_after_the_renames, &failure_from_then_on, 1},
        {"Migr60AfterTheRenames", migr60_after_the_renames, &short_write, 1},
        {"Migr60AfterTheRenames", migr60_after_the_renames, &crash, 1},
    };
    std::vector<Case> all;
    for (const Row& row : rows) {
        for (int part = 1; part <= row.parts; ++part) {
            all.push_back({row.writer_name, row.writer, row.fault, part, row.parts});
        }
    }
    return all;
}

std::string case_name(const Case& c) {
    std::string name = c.writer_name + ("_" + c.fault->name);
    if (c.parts > 1) name += "_Part" + std::to_string(c.part) + "Of" + std::to_string(c.parts);
    return name;
}

std::string test_name(const testing::TestParamInfo<Case>& info) { return case_name(info.param); }

// GoogleTest's messages name a case as the test does.
void PrintTo(const Case& c, std::ostream* out) { *out << case_name(c); }

INSTANTIATE_TEST_SUITE_P(Writers, FaultMatrix, testing::ValuesIn(cases()), test_name);

}  // namespace
}  // namespace lura::fault_matrix_test
