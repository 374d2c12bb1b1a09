// The backup that LURAI's option E makes of the set it replaces is put back
// by lura-data restore, as an upgrade's is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/backup_record.h"
#include "lura-data/commands/restore.h"
#include "setup/lurai.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/faulty_os.h"

namespace lura::test {
namespace {

namespace fs = std::filesystem;
using lurai_test::LuraiRun;
using Files = std::map<std::string, std::string>;

const Files old_set = {
    {"NAME.DAT", lurai_test::settings_record("BPA", 0, "N0000000")},
    {"POEM6.DAT", std::string(92 * 3, 'i')},
    {"PUB.DAT", std::string(63 * 2, 'p')},
    {"PUBAMP6.DAT", std::string(235, 'd')},
    {"STAT.DAT", std::string(400, 's')},
};

struct OptionE : LuraiRun {
    OptionE() {
        for (const auto& [name, bytes] : old_set) drives.write_file('C', name, bytes);
        console.keys("EY");
    }
    fs::path backup() const {
        fs::path data = drives.root('C');
        for (const auto& entry : fs::directory_iterator(data.parent_path())) {
            if (entry.path().filename().string().starts_with("C.release-6-backup-")) {
                return entry.path();
            }
        }
        ADD_FAILURE() << "no backup";
        return {};
    }
};

struct Restored {
    int status;
    std::string out, err;
};

Restored restore(const fs::path& backup, const fs::path& directory, bool force = false) {
    std::ostringstream out, err;
    PosixOs os;
    RestoreOptions options{backup.string(), directory.string(), force};
    int status = restore_command(os, options, out, err);
    return {status, out.str(), err.str()};
}

TEST(DataSetBackup, RestorePutsBackTheSetThatOptionEReplaced) {
    OptionE run;
    fs::path stat_dat = run.drives.root('C') / "STAT.DAT";
    fs::last_write_time(stat_dat, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    fs::file_time_type old_time = fs::last_write_time(stat_dat);
    ::chmod(stat_dat.c_str(), 0640);
    ASSERT_EQ(run.run(), 0);
    ASSERT_NE(run.drives.snapshot('C'), old_set);

    Restored restored = restore(run.backup(), run.drives.root('C'));
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(run.drives.snapshot('C'), old_set);
    EXPECT_NE(restored.out.find("Deleted: REMIND.DAT"), std::string::npos) << restored.out;
    EXPECT_EQ(fs::last_write_time(stat_dat), old_time);
    EXPECT_EQ(fs::status(stat_dat).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The new set used since (a byte of POEM6.DAT changed): refused, nothing
// changed; with --force that file is set aside, not deleted.
TEST(DataSetBackup, RestoreRefusesOverWorkDoneOnTheNewSet) {
    OptionE run;
    ASSERT_EQ(run.run(), 0);
    Text used = run.drives.read_file('C', "POEM6.DAT");
    used[100] = 'X';
    run.drives.write_file('C', "POEM6.DAT", used);
    Files before = run.drives.snapshot('C');

    Restored refused = restore(run.backup(), run.drives.root('C'));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("POEM6.DAT in " + run.drives.root('C').string() +
                               " has changed since LURAI's option E or F wrote a new data set"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(run.drives.snapshot('C'), before);

    Restored forced = restore(run.backup(), run.drives.root('C'), true);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(run.drives.snapshot('C'), old_set);
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(run.drives.root('C').parent_path())) {
        if (entry.path().filename().string().starts_with("C.set-aside-")) {
            std::ifstream in(entry.path() / "POEM6.DAT", std::ios::binary);
            kept = std::string(std::istreambuf_iterator<char>(in), {}) == used;
        }
    }
    EXPECT_TRUE(kept);
}

// The disk fails for good after option E moved the first file of the set
// into the backup: the run ends on the write-failure screen with the set
// split between the backup and the directory, and restore puts it together.
TEST(DataSetBackup, RestorePutsBackASetMovedHalfWay) {
    int second_move = 0;
    {
        OptionE rehearsal;
        FaultyOs counting(rehearsal.os);
        ASSERT_EQ(rehearsal.run_on(counting), 0);
        int moves = 0;
        for (const FaultyOs::Operation& operation : counting.log()) {
            if (operation.kind == "rename" &&
                operation.path.find(".release-") != std::string::npos &&
                operation.path.find(backup_record_name) == std::string::npos && ++moves == 2) {
                second_move = operation.number;
            }
        }
    }
    ASSERT_GT(second_move, 0);
    OptionE run;
    run.console.keys("x");
    FaultyOs failing(run.os);
    failing.fail_at(second_move, EIO, true);
    EXPECT_EQ(run.run_on(failing), 1);
    EXPECT_EQ(run.final_screen, lurai_test::screen_of({}));
    Files left = run.drives.snapshot('C');
    EXPECT_LT(left.size(), old_set.size()) << "one file is in the backup only";

    Restored restored = restore(run.backup(), run.drives.root('C'));
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_TRUE(run.drives.snapshot('C') == old_set);
}

// A power cut at every operation of the backup, and before option E's first
// write: the set is in the directory as it was, or restore, given no
// backup, puts it back whole.
TEST(DataSetBackup, APowerCutDuringTheBackupLosesNothing) {
    std::vector<int> backup_operations;
    {
        OptionE rehearsal;
        FaultyOs counting(rehearsal.os);
        ASSERT_EQ(rehearsal.run_on(counting), 0);
        for (const FaultyOs::Operation& operation : counting.log()) {
            bool in_backup = operation.path.find(".release-") != std::string::npos;
            // Until option E writes its first record.
            if (!in_backup && !backup_operations.empty() && operation.kind == "pwrite") break;
            if (in_backup || !backup_operations.empty()) {
                backup_operations.push_back(operation.number);
            }
        }
    }
    ASSERT_GT(backup_operations.size(), 10u);
    int restores = 0;
    for (int number : backup_operations) {
        SCOPED_TRACE(number);
        OptionE run;
        FaultyOs crashing(run.os);
        crashing.crash_at(number, {run.drives.root('C').parent_path()});
        EXPECT_THROW(run.run_on(crashing), SimulatedCrash);
        if (run.drives.snapshot('C') == old_set) continue;
        ++restores;
        Restored restored = restore("", run.drives.root('C'));
        EXPECT_EQ(restored.status, 0) << restored.err;
        EXPECT_TRUE(run.drives.snapshot('C') == old_set);
    }
    EXPECT_GT(restores, 0) << "no cut left the set in the backup";
}

}  // namespace
}  // namespace lura::test
