// The real LURAI's option E over a writer's set, then the real lura-data
// restore: the set comes back byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/setup/lurai_run.h"
#include "tests/support/test_system.h"
#include "tests/support/tmux_session.h"

namespace lura::test {
namespace {

// Fills a temporary drive C with four files, then has one shell line in a tmux session run both
// built programs there, one after the other. The test types at the first and waits for the echoed
// exit status of each. What the programs report goes to files beside the data directory, which are
// read once both have ended and must name the backup directory found there.
std::string contents_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DataSetBackupInATerminal, OptionEOverASetThenRestorePutsItBack) {
    TempDrives drives("C");
    const std::map<std::string, std::string> old_set = {
        {"NAME.DAT", lurai_test::settings_record("BPA", 0, "N0000000")},
        {"POEM6.DAT", std::string(92 * 7, 'i')},
        {"PUB.DAT", std::string(63 * 4, 'p')},
        {"REMIND.DAT", std::string(69 * 2, 'r')},
    };
    for (const auto& [name, bytes] : old_set) drives.write_file('C', name, bytes);
    std::filesystem::path parent = drives.root('C').parent_path();
    std::string report = (parent / "report").string();
    std::string restored = (parent / "restored").string();
    // The semicolons let restore run whatever status lurai ended with. Restore is given neither
    // backup nor directory, so it has to find both from the working directory.
    TmuxSession session(std::string(LURA_BIN_DIR) + "/lurai 2>" + report +
                            "; echo LURAI-STATUS=$?; " + LURA_BIN_DIR + "/lura-data restore >" +
                            restored + " 2>&1; echo RESTORE-STATUS=$?",
                        {.working_directory = drives.root('C').string()});
    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    ASSERT_TRUE(session.type_until("E", "Do you want to continue this program (Y or N)?"));
    // Waits without the digit, so a failing status ends the wait too; the value 0 is asked for
    // below.
    ASSERT_TRUE(session.type_until("Y", "LURAI-STATUS="));
    ASSERT_TRUE(session.wait_for("RESTORE-STATUS=")) << session.capture();
    EXPECT_TRUE(session.wait_for("LURAI-STATUS=0")) << session.capture();
    EXPECT_TRUE(session.wait_for("RESTORE-STATUS=0")) << contents_of(restored);

    std::string backup;
    for (const auto& entry : std::filesystem::directory_iterator(parent)) {
        if (entry.path().filename().string().starts_with("C.release-6-backup-")) {
            backup = entry.path().string();
        }
    }
    ASSERT_FALSE(backup.empty());
    EXPECT_NE(contents_of(report).find("backed up the data set in " + backup +
                                       ", which lura-data restore puts back: "),
              std::string::npos)
        << contents_of(report);
    EXPECT_NE(contents_of(restored).find("are those of the backup " + backup + " again"),
              std::string::npos)
        << contents_of(restored);
    // Comparing maps checks names as well as bytes: a file that option E added, absent from
    // old_set, would fail this.
    EXPECT_EQ(drives.snapshot('C'), old_set);
}

}  // namespace
}  // namespace lura::test
