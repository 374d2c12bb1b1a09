// lura-data restore without a backup named: the newest backup beside the
// directory, and which one it took where there are several.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/lura-data/lura_data_run.h"
#include "tests/setup/lurai_run.h"

namespace lura::lura_data_test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Option E run over a set, the new set used, then option E again: two
// backups of drive C:'s directory, the second made in the same second as the
// first, or soon after.
struct TwoBackups : lurai_test::LuraiRun {
    TwoBackups() {
        drives.write_file('C', "NAME.DAT", lurai_test::settings_record("BPA", 0, "N0000000"));
        drives.write_file('C', "POEM6.DAT", std::string(92 * 4, 'i'));
        first_set = drives.snapshot('C');
        console.keys("EY");
        EXPECT_EQ(run(), 0);
        drives.write_file('C', "PUB.DAT", drives.read_file('C', "PUB.DAT") + std::string(63, 'p'));
        second_set = drives.snapshot('C');
        console.keys("EY");
        EXPECT_EQ(run(), 0);
    }
    std::vector<fs::path> backups() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(drives.root('C').parent_path())) {
            if (entry.path().filename().string().starts_with("C.release-6-backup-")) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    Files first_set, second_set;
};

TEST(RestoreTheNewest, TakesTheNewestBackupOfTheDirectoryAndSaysWhich) {
    TwoBackups run;
    std::vector<fs::path> backups = run.backups();
    ASSERT_EQ(backups.size(), 2u);
    fs::path newest = backups.back();

    fs::path data = run.drives.root('C');
    ToolResult restored = run_lura_data({"restore"}, data);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find("Putting back the newest of the 2 backups of " + data.string() +
                                ": " + newest.string() + "\n"),
              std::string::npos)
        << restored.out;
    EXPECT_TRUE(run.drives.snapshot('C') == run.second_set);
}

// One argument is the backup where it holds a backup's record, else the
// data directory; the time in a name orders the backups before its suffix
// does.
TEST(RestoreTheNewest, ALoneArgumentIsTheBackupOrTheDirectory) {
    for (bool backup_named : {false, true}) {
        SCOPED_TRACE(backup_named ? "the backup named" : "the directory named");
        TwoBackups run;
        std::vector<fs::path> backups = run.backups();
        ASSERT_EQ(backups.size(), 2u);
        fs::path data = run.drives.root('C');
        // The first becomes the newest.
        fs::path later = data.parent_path() / "C.release-6-backup-20991231-235959";
        fs::path earlier = data.parent_path() / "C.release-6-backup-20000101-000000-7";
        // In name order the first made comes first: an earlier time, or in
        // the same second the name without a suffix.
        fs::rename(backups[0], later);
        fs::rename(backups[1], earlier);

        ToolResult restored = backup_named
                                  ? run_lura_data({"restore", earlier.string()}, data)
                                  : run_lura_data({"restore", data.string()}, data.parent_path());
        EXPECT_EQ(restored.status, 0) << restored.err;
        EXPECT_EQ(restored.out.find("Putting back the newest") == std::string::npos, backup_named)
            << restored.out;
        if (!backup_named) {
            EXPECT_NE(restored.out.find(": " + later.string() + "\n"), std::string::npos)
                << restored.out;
        }
        EXPECT_TRUE(run.drives.snapshot('C') == (backup_named ? run.second_set : run.first_set));
    }
}

TEST(RestoreTheNewest, SaysSoWhereThereIsNoBackup) {
    lurai_test::LuraiRun run;
    run.drives.write_file('C', "POEM6.DAT", std::string(92 * 4, 'i'));
    ToolResult refused = run_lura_data({"restore"}, run.drives.root('C'));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "lura-data restore: there is no backup of " +
                               run.drives.root('C').string() +
                               " beside it; name the backup to put back.\n");
    EXPECT_EQ(refused.out, "");
}

}  // namespace
}  // namespace lura::lura_data_test
