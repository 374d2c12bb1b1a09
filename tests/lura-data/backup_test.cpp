// What an upgrade cut short before its backup's record leaves beside the
// data directory is removed by the next upgrade where it can be proved to be
// such a backup; anything else there stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/lura-data/lura_data_run.h"
#include "tests/migrate51/data_set50.h"

namespace lura::lura_data_test {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(PartialBackups, TheNextUpgradeRemovesOnlyThoseItCanProveAreItsOwn) {
    test::TempDrives drives("C");
    migr51_test::write_data_set(drives, migr51_test::sample_data_set());
    fs::path data = drives.root('C');
    fs::path beside = data.parent_path();
    std::string items = drives.read_file('C', "POEM.DAT");
    std::string details = drives.read_file('C', "PUBAMP.DAT");
    ASSERT_FALSE(items.empty() || details.empty());
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"C.release-5.0-backup-20200101-000000", {}, true},
        {"C.release-5.0-backup-20200101-000001",
         {{"PUBAMP.DAT", details}, {"POEM.DAT", items.substr(0, 100)}},
         true},
        {"C.release-5.0-backup-20200101-000002-2",
         {{"PUBAMP.DAT", details}, {"lura-backup.json.new", "{"}},
         true},
        // Not the directory's files: the writer's.
        {"C.release-5.0-backup-20200101-000003", {{"POEM.DAT", "other bytes"}}, false},
        {"C.release-5.0-backup-20200101-000004", {{"NOTES.TXT", "notes"}}, false},
        // A record: a backup, whole or not.
        {"C.release-5.0-backup-20200101-000005", {{"lura-backup.json", "{}"}}, false},
        // Not named as a backup of this directory.
        {"D.release-5.0-backup-20200101-000006", {}, false},
        {"C.release-5.0-copy-20200101-000007", {}, false},
    };
    for (const Case& c : cases) {
        fs::create_directory(beside / c.name);
        for (const auto& [name, bytes] : c.files) write(beside / c.name / name, bytes);
    }

    ToolResult upgraded = run_lura_data({"upgrade", "--yes", data.string()}, beside);
    EXPECT_EQ(upgraded.status, 0) << upgraded.err;
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(beside / c.name), !c.removed) << c.name;
        if (!c.removed) {
            for (const auto& [name, bytes] : c.files) {
                EXPECT_TRUE(fs::exists(beside / c.name / name)) << c.name << "/" << name;
            }
        }
    }
}

}  // namespace
}  // namespace lura::lura_data_test
