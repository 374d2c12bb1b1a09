// The real migr6-0 in a terminal, alone and after migr5-1.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/migrate60/release51_set.h"
#include "tests/support/tmux_session.h"

namespace lura::test {
namespace {

using lura::test::TmuxOptions;
using lura::test::TmuxSession;

std::string program(const char* name) { return std::string(LURA_BIN_DIR) + "/" + name; }

// tmux 3.3 now and then loses the exit status of a dead pane, so the command
// leaves its status in a file of its own.
class StatusFile {
  public:
    std::string after(const std::string& command) const { return command + "; echo $? >" + path(); }

    std::optional<int> wait_for_status(TmuxSession& session) const {
        std::string text;
        auto written = [&](const std::string&) {
            std::ifstream in(path());
            std::stringstream contents;
            contents << in.rdbuf();
            text = contents.str();
            return !text.empty() && text.back() == '\n';
        };
        if (!session.wait_for(written, "the exit status")) return std::nullopt;
        return std::stoi(text);
    }

  private:
    std::string path() const { return (place_.root('S') / "status").string(); }
    TempDrives place_{"S"};
};

bool shows_in_a_row(const std::vector<std::string>& lines, const std::vector<std::string>& part) {
    return std::search(lines.begin(), lines.end(), part.begin(), part.end()) != lines.end();
}

TEST(Migr60Terminal, ConvertsARelease51Set) {
    TempDrives drives;
    Release51Set set;
    set.write(drives);
    StatusFile status;
    // The report of the changes below the screen is another test's.
    TmuxSession session(status.after(program("migr6-0") + " 2>/dev/null"),
                        {.working_directory = drives.root('C').string(), .environment = {}});
    ASSERT_TRUE(session.wait_for("Then hit any key to continue."));
    EXPECT_EQ(session.lines(), introduction);
    ASSERT_TRUE(session.press_key_until("Enter", "You are now ready to run LURA, version 6.0."));
    EXPECT_EQ(status.wait_for_status(session), 0);
    EXPECT_EQ(session.lines(), both_converted);
    EXPECT_EQ(drives.snapshot('C'), converted_files(set));
}

// Both converters in a row bring a release-5.0 set to release 6.
TEST(Migr60Terminal, FollowsMigr51InTheSameDirectory) {
    TempDrives drives;
    Release51Set release51;
    Files release50 = {
        {"POEM.DAT", encode_int16(1) + spaces(61) + "First poem" + spaces(51) + encode_int16(4) +
                         "Second poem" + spaces(50) + encode_int16(0)},
        {"PUB.DAT", release51.pub_dat()},
        {"PUBAMP.DAT", std::string(162 * 170, 'p')},
        {"STATUS.DAT", std::string(32763 * 6, '\0')},
    };
    write_files(drives, release50);
    StatusFile status;
    TmuxSession session(
        status.after(program("migr5-1") + " 2>/dev/null && " + program("migr6-0") + " 2>/dev/null"),
        {.working_directory = drives.root('C').string(), .environment = {}});
    ASSERT_TRUE(session.wait_for("5.0 to those needed by version 5.1."));
    ASSERT_TRUE(session.press_key_until("Enter", "5.1 to those needed by version 6.0."));
    ASSERT_TRUE(session.press_key_until("Enter", "You are now ready to run LURA, version 6.0."));
    EXPECT_EQ(status.wait_for_status(session), 0);
    // Below what migr5-1 left on the screen.
    EXPECT_TRUE(
        shows_in_a_row(session.lines(), {both_converted.begin(), both_converted.begin() + 9}))
        << session.capture();

    Files files = drives.snapshot('C');
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files["PUB.DAT"], release51.pub_dat());
    EXPECT_EQ(files["STAT.DAT"], release50["STATUS.DAT"]);
    EXPECT_EQ(files["POEM6.DAT"],
              encode_int16(1) + spaces(61 + 7 + 22) +                           //
                  "First poem" + spaces(50) + std::string(4, '\0') + "NONE" +   //
                  std::string(2, '\0') + spaces(20) + encode_int16(4) +         //
                  "Second poem" + spaces(49) + std::string(4, '\0') + "NONE" +  //
                  std::string(2, '\0') + spaces(20) + encode_int16(0));
    std::string detail = std::string(40, 'p') + spaces(25) + std::string(40, 'p') + spaces(20) +
                         std::string(90, 'p') + "0NONE" + "0NONE" + spaces(10);
    std::string details;
    for (int r = 0; r <= release51.last_publisher_index; ++r) details += detail;
    EXPECT_EQ(files["PUBAMP6.DAT"], details);
}

}  // namespace
}  // namespace lura::test

namespace lura::test {
namespace {

// A directory on a tmpfs of its own, of the given size, unmounted at the
// end; mounted() is false where the test may not mount.
class SmallTmpfs {
  public:
    explicit SmallTmpfs(const std::string& size) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lura-tmpfs-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) rmdir(path_.c_str());
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    bool mounted_ = false;
};

Files release50_set() {
    Release51Set release51;
    return {
        {"POEM.DAT", encode_int16(0) + spaces(61) + "First poem" + spaces(51) + encode_int16(0)},
        {"PUB.DAT", release51.pub_dat()},
        {"PUBAMP.DAT", std::string(162 * 170, 'p')},
        {"STATUS.DAT", std::string(32763 * 6, '\0')},
    };
}

// What the shell sees: a run that finds everything converted already ends
// with status 0 and changes nothing.
TEST(Migr60Terminal, NothingLeftToDoEndsWithStatusZero) {
    for (const char* converter : {"migr5-1", "migr6-0"}) {
        SCOPED_TRACE(converter);
        TempDrives drives;
        Release51Set set;
        Files files = std::string(converter) == "migr5-1" ? set.files() : converted_files(set);
        write_files(drives, files);
        StatusFile status;
        TmuxSession session(status.after(program(converter)) + "; echo the-end",
                            {.working_directory = drives.root('C').string(), .environment = {}});
        ASSERT_TRUE(session.wait_for("Then hit any key to continue."));
        ASSERT_TRUE(session.press_key_until("Enter", "the-end"));
        EXPECT_EQ(status.wait_for_status(session), 0);
        EXPECT_EQ(drives.snapshot('C'), files);
    }
}

// A full disk stops MIGR5-1 on its problem screen with status 1, so that
// `migr5-1 && migr6-0` goes no further; the draft it was writing is gone.
TEST(Migr60Terminal, AFullDiskEndsWithStatusOneAndTheNextStepIsNotRun) {
    SmallTmpfs disk("300k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    Files release50 = release50_set();
    for (const auto& [name, bytes] : release50) {
        std::ofstream(disk.path() + "/" + name, std::ios::binary) << bytes;
    }
    StatusFile status;
    TmuxSession session(
        status.after(program("migr5-1") + " && " + program("migr6-0")) + "; echo the-end",
        {.working_directory = disk.path(), .environment = {}});
    ASSERT_TRUE(session.wait_for("5.0 to those needed by version 5.1."));
    ASSERT_TRUE(session.press_key_until("Enter", "There is a problem with the STATUS.DAT file"));
    ASSERT_TRUE(session.press_key_until("Enter", "the-end"));
    EXPECT_EQ(status.wait_for_status(session), 1);
    EXPECT_EQ(session.capture_with_history().find("5.1 to those needed by version 6.0."),
              std::string::npos)
        << "migr6-0 was started";
    EXPECT_FALSE(std::filesystem::exists(disk.path() + "/STAT.TMP"));
    EXPECT_FALSE(std::filesystem::exists(disk.path() + "/STAT.DAT"));
    EXPECT_EQ(std::filesystem::file_size(disk.path() + "/STATUS.DAT"), 32763u * 6);
}

// A write that starts at the file-size limit (ulimit -f) fails like a write
// to a full disk: each converter stops on its problem screen with status 1,
// instead of being killed by SIGXFSZ.
TEST(Migr60Terminal, AFileSizeLimitEndsOnTheProblemScreenWithStatusOne) {
    Release51Set release51;
    struct Case {
        const char* converter;
        Files files;
        const char* problem;
    };
    const Case cases[] = {
        {"migr5-1", release50_set(), "There is a problem writing to the default directory."},
        // A failed write there ends as its other failures do.
        {"migr6-0", release51.files(), "Please correct the problem and rerun MIGR6-0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.converter);
        TempDrives drives;
        write_files(drives, c.files);
        StatusFile status;
        TmuxSession session(
            // In a subshell: the shell's own write of the status has no limit.
            status.after("(ulimit -f 0; exec " + program(c.converter) + " 2>/dev/null)") +
                "; echo the-end",
            {.working_directory = drives.root('C').string(), .environment = {}});
        ASSERT_TRUE(session.wait_for("Then hit any key to continue."));
        ASSERT_TRUE(session.press_key_until("Enter", c.problem));
        ASSERT_TRUE(session.press_key_until("Enter", "the-end"));
        EXPECT_EQ(status.wait_for_status(session), 1);
        EXPECT_EQ(drives.snapshot('C'), c.files);
    }
}

}  // namespace
}  // namespace lura::test
