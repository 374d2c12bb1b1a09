// Options E and F put the set they replace into a backup beside the data
// directory before they write over its first file.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/backup_record.h"
#include "tests/setup/fresh_data_set.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/faulty_os.h"

namespace lura::lurai_test {
namespace {

namespace fs = std::filesystem;
using test::FaultyOs;
using namespace fresh_data_set;
using Files = std::map<std::string, std::string>;

const RunDates run_dates = dates_of("03-05-2027");

const Files old_set = {
    {"NAME.DAT", settings_record("BPA", 0, "N0000000")},
    {"poem6.dat", std::string(92 * 50, 'i')},
    {"PUB.DAT", std::string(63 * 2, 'p')},
    {"STAT.DAT", std::string(6 * 32763 + 100, 's')},
    {"STATUS.DAT", std::string(400, 'o')},
};

// Option E over the files, Y on the CAUTION screen.
struct OptionE : LuraiRun {
    explicit OptionE(const Files& files) {
        for (const auto& [name, bytes] : files) drives.write_file('C', name, bytes);
        console.keys("EY");
    }
    // The backups beside drive C:'s directory.
    std::vector<fs::path> backups() const {
        std::vector<fs::path> found;
        fs::path data = drives.root('C');
        for (const auto& entry : fs::directory_iterator(data.parent_path())) {
            if (entry.path().filename().string().starts_with(data.filename().string() + ".")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    Files backup_files(const fs::path& backup) const {
        Files files;
        for (const auto& entry : fs::directory_iterator(backup)) {
            files[entry.path().filename().string()] =
                drives.read_file('C', entry.path().lexically_relative(drives.root('C')).string());
        }
        return files;
    }
};

// Every rename into a backup fails as across file systems or without the
// permission to.
class NoMoves : public ForwardingOs {
  public:
    NoMoves(Os& next, int err) : ForwardingOs(next), err_(err) {}
    int rename(const std::string& from, const std::string& to) override {
        if (to.find(".release-") != std::string::npos && to.find(backup_record_name) == npos) {
            errno = err_;
            return -1;
        }
        return ForwardingOs::rename(from, to);
    }

  private:
    static constexpr size_t npos = std::string::npos;
    int err_;
};

TEST(DataSetBackup, OptionEMovesTheSetIntoABackupBesideTheDataDirectory) {
    OptionE run(old_set);
    fs::path stat_dat = run.drives.root('C') / "STAT.DAT";
    fs::last_write_time(stat_dat, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    fs::file_time_type old_time = fs::last_write_time(stat_dat);
    ::chmod(stat_dat.c_str(), 0640);
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.console.script_done());
    EXPECT_EQ(run.final_screen, screen_of({}));

    std::vector<fs::path> backups = run.backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(backups[0].filename().string().starts_with("C.release-mixed-backup-"));
    Files backed_up = run.backup_files(backups[0]);
    BackupRecord record = decode_backup_record(backed_up.at(backup_record_name));
    backed_up.erase(backup_record_name);
    EXPECT_EQ(backed_up, old_set);
    EXPECT_EQ(record.made_by, made_by_data_file_initialization);
    EXPECT_EQ(record.data_directory, run.drives.root('C').string());
    EXPECT_EQ(fs::last_write_time(backups[0] / "STAT.DAT"), old_time);
    EXPECT_EQ(fs::status(backups[0] / "STAT.DAT").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The set written is the one of an empty directory; what option E does
    // not write stays.
    expect_fresh_data_set(run.drives, run_dates);
    Files now = run.drives.snapshot('C');
    EXPECT_EQ(now.count("poem6.dat"), 0u);
    EXPECT_EQ(now.at("NAME.DAT"), old_set.at("NAME.DAT"));
    EXPECT_EQ(now.at("STATUS.DAT"), old_set.at("STATUS.DAT"));
    ASSERT_TRUE(record.result);
    EXPECT_EQ(record.result->size(), now.size());
    for (const auto& [name, bytes] : now) {
        EXPECT_EQ(record.result->at(name).checksum, checksum(bytes)) << name;
    }

    ASSERT_FALSE(run.report.empty());
    EXPECT_EQ(
        run.report.front(),
        "backed up the data set in " + backups[0].string() +
            ", which lura-data restore puts back: " +
            "copied NAME.DAT, moved PUB.DAT, moved STAT.DAT, copied STATUS.DAT, moved poem6.dat");
    EXPECT_EQ(run.report.at(1),
              "created C:\\POEM6.DAT (" + (run.drives.root('C') / "POEM6.DAT").string() + ")");
}

TEST(DataSetBackup, NoBackupWhereNoFileIsReplaced) {
    for (const Files& files :
         {Files{{"NAME.DAT", old_set.at("NAME.DAT")}},
          Files{{"NAME.DAT", old_set.at("NAME.DAT")}, {"STATUS.DAT", old_set.at("STATUS.DAT")}}}) {
        SCOPED_TRACE(files.size());
        OptionE run(files);
        EXPECT_EQ(run.run(), 0);
        EXPECT_TRUE(run.backups().empty());
        expect_fresh_data_set(run.drives, run_dates);
        for (const std::string& line : run.report) EXPECT_FALSE(line.starts_with("backed up"));
    }
}

// Where the files cannot be moved they are copied into the backup, and the
// originals are written over record by record as option E always did: never
// shortened, records past the new ones keeping their bytes.
TEST(DataSetBackup, WhereTheSetCannotBeMovedItIsCopied) {
    for (int refusal : {EXDEV, EACCES, EPERM}) {
        SCOPED_TRACE(refusal);
        OptionE run(old_set);
        NoMoves os(run.os, refusal);
        EXPECT_EQ(run.run_on(os), 0);
        std::vector<fs::path> backups = run.backups();
        ASSERT_EQ(backups.size(), 1u);
        Files backed_up = run.backup_files(backups[0]);
        backed_up.erase(backup_record_name);
        EXPECT_EQ(backed_up, old_set);

        Files files = run.drives.snapshot('C');
        ASSERT_EQ(files.count("poem6.dat"), 1u);
        EXPECT_EQ(files.count("POEM6.DAT"), 0u) << "the existing entry is the one rewritten";
        const Text& items = files["poem6.dat"];
        EXPECT_EQ(items.size(), old_set.at("poem6.dat").size());
        EXPECT_EQ(items.substr(0, 184), item_file(run_dates));
        EXPECT_EQ(items.substr(184), old_set.at("poem6.dat").substr(184));
        const Text& matrix = files["STAT.DAT"];
        EXPECT_EQ(matrix.size(), old_set.at("STAT.DAT").size());
        EXPECT_EQ(first_difference(matrix.substr(0, 196578), status_matrix(run_dates), 6), "");
        EXPECT_EQ(matrix.substr(196578), std::string(100, 's'));
        ASSERT_FALSE(run.report.empty());
        EXPECT_TRUE(run.report.front().ends_with(
            "copied NAME.DAT, copied PUB.DAT, copied STAT.DAT, copied STATUS.DAT, copied "
            "poem6.dat"))
            << run.report.front();
    }
}

// A data file that is a link, or one of two spellings of its name, stays
// where option E writes over it, copied into the backup; the rest is moved.
TEST(DataSetBackup, ALinkOrOneOfTwoSpellingsIsCopied) {
    OptionE run(old_set);
    fs::path directory = run.drives.root('C');
    fs::path outside = directory.parent_path() / "outside.dat";
    fs::rename(directory / "STAT.DAT", outside);
    fs::create_symlink(outside, directory / "STAT.DAT");
    run.drives.write_file('C', "Pub.dat", "the other spelling");
    EXPECT_EQ(run.run(), 0);
    ASSERT_EQ(run.backups().size(), 1u);
    ASSERT_FALSE(run.report.empty());
    EXPECT_TRUE(run.report.front().ends_with(
        "copied NAME.DAT, copied PUB.DAT, copied STAT.DAT, copied STATUS.DAT, moved poem6.dat"))
        << run.report.front();
    EXPECT_EQ(fs::read_symlink(directory / "STAT.DAT"), outside);
    EXPECT_EQ(run.drives.read_file('C', "Pub.dat"), "the other spelling");
}

// Which files can be moved is decided from one listing of the directory,
// however many files the set has.
TEST(DataSetBackupCalls, TheDirectoryIsListedAsOftenForAnyNumberOfFiles) {
    auto listings_before_the_first_move = [](const Files& files) {
        OptionE run(files);
        FaultyOs counting(run.os);
        EXPECT_EQ(run.run_on(counting), 0);
        std::string directory = run.drives.root('C').string();
        int listings = 0;
        for (const FaultyOs::Operation& operation : counting.log()) {
            if (operation.kind == "rename" && operation.path.starts_with(directory + "/")) break;
            bool listing = operation.kind == "list_names" || operation.kind == "list_directory";
            if (listing && operation.path == directory) ++listings;
        }
        return listings;
    };
    Files two = {{"NAME.DAT", old_set.at("NAME.DAT")}, {"PUB.DAT", old_set.at("PUB.DAT")}};
    EXPECT_EQ(listings_before_the_first_move(old_set), listings_before_the_first_move(two));
}

// A failure at any operation of the backup ends on the write-failure screen
// with the set as it was and no backup left.
TEST(DataSetBackup, ABackupThatFailsReplacesNothing) {
    std::vector<int> backup_operations;
    {
        OptionE rehearsal(old_set);
        FaultyOs counting(rehearsal.os);
        ASSERT_EQ(rehearsal.run_on(counting), 0);
        for (const FaultyOs::Operation& operation : counting.log()) {
            bool in_backup = operation.path.find(".release-") != std::string::npos;
            // Until option E looks for the first file it writes.
            if (!in_backup && !backup_operations.empty() &&
                operation.path.ends_with("/POEM6.DAT")) {
                break;
            }
            if (in_backup || !backup_operations.empty()) {
                backup_operations.push_back(operation.number);
            }
        }
    }
    ASSERT_GT(backup_operations.size(), 10u);
    for (int number : backup_operations) {
        SCOPED_TRACE(number);
        OptionE run(old_set);
        FaultyOs faulty(run.os);
        faulty.fail_at(number, EIO);
        run.console.at_wait(screen_is(write_failure_screen)).keys("x");
        EXPECT_EQ(run.run_on(faulty), 1);
        EXPECT_TRUE(run.console.script_done());
        EXPECT_TRUE(run.drives.snapshot('C') == old_set) << "the set as it was";
        EXPECT_TRUE(run.backups().empty());
    }
}

}  // namespace
}  // namespace lura::lurai_test
