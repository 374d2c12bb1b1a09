// A data directory whose parent is read-only (a read-only file system, with
// the data directory a writable one mounted on it): the backup beside it
// cannot be made. The upgrade refuses, suggesting --backup-dir, and runs
// with it; LURAI's option E ends on its write-failure screen with nothing
// replaced. Root ignores permission bits, so the parent is a read-only
// mount, not a chmod'ed directory.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>

#include "tests/lura-data/lura_data_run.h"
#include "tests/migrate51/data_set50.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/small_disk.h"

namespace lura::lura_data_test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The files of the set, in a writable data directory on a parent that is
// then made read-only.
class ReadOnlyParent {
  public:
    explicit ReadOnlyParent(const Files& set)
        : parent_disk_(drives_.root('C') / "parent", 1 << 20),
          data_disk_(drives_.root('C') / "parent" / "data", 4 << 20) {
        if (!parent_disk_.mounted() || !data_disk_.mounted()) return;
        for (const auto& [name, bytes] : set) drives_.write_file('C', "parent/data/" + name, bytes);
        read_only_ =
            ::mount(nullptr, parent().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    bool ready() const { return read_only_; }
    fs::path parent() const { return drives_.root('C') / "parent"; }
    fs::path data() const { return parent() / "data"; }
    fs::path elsewhere() const { return drives_.root('C') / "elsewhere"; }
    Files files() const { return snapshot_of(data()); }

  private:
    test::TempDrives drives_{"C"};
    test::SmallDisk parent_disk_;
    test::SmallDisk data_disk_;
    bool read_only_ = false;
};

Files release50_set() {
    test::TempDrives drives("C");
    migr51_test::write_data_set(drives, migr51_test::sample_data_set());
    return drives.snapshot('C');
}

TEST(ReadOnlyParent, TheUpgradeSuggestsBackupDirAndRunsWithIt) {
    const Files set = release50_set();
    ReadOnlyParent place(set);
    if (!place.ready()) GTEST_SKIP() << "needs root to mount a read-only tmpfs";

    ToolResult refused = run_lura_data({"upgrade", "--yes", place.data().string()}, place.data());
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("Permission denied making the directory " + place.parent().string() +
                               "/data.release-5.0-backup-"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("; choose a place where it can be made with --backup-dir"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(place.files() == set);

    fs::create_directories(place.elsewhere());
    ToolResult upgraded =
        run_lura_data({"upgrade", "--yes", "--backup-dir", (place.elsewhere() / "backup").string(),
                       place.data().string()},
                      place.data());
    EXPECT_EQ(upgraded.status, 0) << upgraded.err;
    EXPECT_TRUE(place.files().count("POEM6.DAT"));
    EXPECT_TRUE(snapshot_of(place.elsewhere() / "backup").count("POEM.DAT"));
}

TEST(ReadOnlyParent, OptionEReplacesNothingWhereItsBackupCannotBeMade) {
    const Files set = {{"NAME.DAT", lurai_test::settings_record("BPA", 0, "N0000000")},
                       {"POEM6.DAT", std::string(92 * 3, 'i')},
                       {"STAT.DAT", std::string(600, 's')}};
    ReadOnlyParent place(set);
    if (!place.ready()) GTEST_SKIP() << "needs root to mount a read-only tmpfs";

    HeadlessConsole console;
    console.keys("EY").at_wait(lurai_test::screen_is(lurai_test::write_failure_screen)).keys("x");
    PosixOs os;
    test::FixedClock clock;
    System sys("LURAI", console, os, Drives::with_roots({{'C', place.data().string()}}, 'C'),
               clock);
    Lurai lurai(sys);
    EXPECT_EQ(sys.run([&] { start_up(lurai); }), 1);
    EXPECT_TRUE(console.script_done());
    EXPECT_TRUE(place.files() == set);
    std::vector<std::string> report = sys.end_report(1);
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report.back().find("making the directory " + place.parent().string() +
                                 "/data.release-6-backup-"),
              std::string::npos)
        << report.back();
}

}  // namespace
}  // namespace lura::lura_data_test
