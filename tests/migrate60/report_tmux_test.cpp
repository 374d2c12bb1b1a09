// What the shell is told after a run: every change to the disk below the
// last screen, and after a failure the operation, the file and the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/migrate60/release51_set.h"
#include "tests/support/small_disk.h"
#include "tests/support/tmux_session.h"

namespace lura::test {
namespace {

namespace fs = std::filesystem;

// An empty file, or one that cannot be opened, gives an empty string.
std::string read_whole(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::string program(const char* name) { return std::string(LURA_BIN_DIR) + "/" + name; }

// The shell prints the status: tmux now and then loses a dead pane's.
std::string with_status(const std::string& command) { return command + "; echo \"status $?\""; }

TEST(ReportInATerminal, ACompletedRunListsItsChangesBelowTheLastScreen) {
    TempDrives drives;
    Release51Set().write(drives);
    // The expected lines use the path with its symbolic links resolved.
    const std::string c = fs::canonical(drives.root('C')).string();
    TmuxSession session(with_status(program("migr6-0")), TmuxOptions().in(c));
    ASSERT_TRUE(session.wait_for("Then hit any key to continue."));
    // The echo runs only once the program has ended, so this text means that the report is
    // complete. It matches whatever the status is; the value is checked further down.
    ASSERT_TRUE(session.press_key_until("Enter", "status "));
    std::vector<std::string> lines = session.lines();
    // Index 8 is the last text line of both_converted, so the report has to start directly below
    // it.
    EXPECT_EQ(lines[8], "You are now ready to run LURA, version 6.0.");
    EXPECT_EQ(lines[9], "created C:\\PUBAMP6.TMP (" + c + "/PUBAMP6.TMP)") << session.capture();
    // Searching for both lines as one string shows that the last deletion ends the report and that
    // the status is 0.
    EXPECT_NE(session.capture().find("deleted C:\\POEMS.DAT (" + c + "/POEMS.DAT)\nstatus 0"),
              std::string::npos)
        << session.capture();
}

TEST(ReportInATerminal, EveryChangeInTheOrderDone) {
    // Drive S holds the report, which keeps it out of the directory being converted.
    TempDrives drives("CS");
    Release51Set().write(drives);
    const std::string c = fs::canonical(drives.root('C')).string();
    const fs::path report = drives.root('S') / "report";
    TmuxSession session(with_status(program("migr6-0") + " 2>'" + report.string() + "'"),
                        TmuxOptions().in(c));
    ASSERT_TRUE(session.wait_for("Then hit any key to continue."));
    ASSERT_TRUE(session.press_key_until("Enter", "status 0"));
    // For each file the draft is created, then renamed, and only then is the old file deleted. In
    // this order, a run that stops between two steps still has the old file or the finished new
    // one. PUBAMP6 is completed before POEM6 is begun.
    EXPECT_EQ(read_whole(report),
              "created C:\\PUBAMP6.TMP (" + c + "/PUBAMP6.TMP)\n" + "renamed C:\\PUBAMP6.TMP (" +
                  c + "/PUBAMP6.TMP) to C:\\PUBAMP6.DAT (" + c + "/PUBAMP6.DAT)\n" +
                  "deleted C:\\PUBSAMP.DAT (" + c + "/PUBSAMP.DAT)\n" + "created C:\\POEM6.TMP (" +
                  c + "/POEM6.TMP)\n" + "renamed C:\\POEM6.TMP (" + c +
                  "/POEM6.TMP) to C:\\POEM6.DAT (" + c + "/POEM6.DAT)\n" +
                  "deleted C:\\POEMS.DAT (" + c + "/POEMS.DAT)\n");

    // A second run has nothing to do and says nothing.
    TmuxSession again(with_status(program("migr6-0") + " 2>'" + report.string() + "'"),
                      TmuxOptions().in(c));
    ASSERT_TRUE(again.wait_for("Then hit any key to continue."));
    ASSERT_TRUE(again.press_key_until("Enter", "status 0"));
    // The shell's 2> empties the report before the second run starts, so lines from the first run
    // cannot remain here.
    EXPECT_EQ(read_whole(report), "");
}

// A directory's name may hold an escape sequence (this one sets the
// terminal's title): the report quotes it, and not one of its bytes reaches
// the terminal.
TEST(ReportInATerminal, ANameThatHoldsAControlByteIsQuoted) {
    TempDrives drives("CS");
    Release51Set().write(drives);
    // The name holds ESC and BEL as real bytes. The S directory is used because the test needs to
    // make a subdirectory with this name and run the converter inside it.
    const fs::path odd = drives.root('S') / "set\x1b]0;pwned\x07";
    fs::create_directory(odd);
    for (const fs::directory_entry& entry : fs::directory_iterator(drives.root('C'))) {
        fs::copy(entry.path(), odd / entry.path().filename());
    }
    const fs::path report = drives.root('S') / "report";
    TmuxSession session(with_status(program("migr6-0") + " 2>'" + report.string() + "'"),
                        TmuxOptions().in(odd.string()));
    ASSERT_TRUE(session.wait_for("Then hit any key to continue."));
    ASSERT_TRUE(session.press_key_until("Enter", "status 0"));
    // The expected form is shell quoting in adjoining pieces: plain text in '...' and each control
    // byte in $'...', ESC as \033 and BEL as \a. Only the parent directory is resolved by
    // canonical; the odd name is written out by hand in its quoted form.
    const std::string shown = "'" + fs::canonical(drives.root('S')).string() +
                              "/set'$'\\033'']0;pwned'$'\\a''/PUBAMP6.TMP'";
    std::string said = read_whole(report);
    // The check reads the redirected file, not the screen, because a terminal would act on the
    // escape sequence and not show its bytes.
    EXPECT_EQ(said.find_first_of("\x1b\x07"), std::string::npos) << said;
    // rfind with position 0 can match only at the start, so this tests that the report begins with
    // the line.
    EXPECT_EQ(said.rfind("created C:\\PUBAMP6.TMP (" + shown + ")\n", 0), 0u) << said;
}

TEST(ReportInATerminal, AFullDiskNamesTheFileAndTheReason) {
    TempDrives drives("CS");
    // The small disk has to be in place before the set is written, so that the files land on it.
    // The filler comes last, when the set already has its room.
    SmallDisk disk(drives.root('C'), 512 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    Release51Set().write(drives);
    disk.fill("FILLER");
    const std::string c = fs::canonical(drives.root('C')).string();
    // The report goes to drive S, as the full disk would have no space for it.
    const fs::path report = drives.root('S') / "report";
    TmuxSession session(with_status(program("migr6-0") + " 2>'" + report.string() + "'"),
                        TmuxOptions().in(c));
    ASSERT_TRUE(session.wait_for("Then hit any key to continue."));
    ASSERT_TRUE(session.press_key_until("Enter", "status 1"));
    std::string text = read_whole(report);
    const std::string failure =
        "writing C:\\PUBAMP6.TMP (" + c + "/PUBAMP6.TMP): No space left on device\n";
    // Without this check a shorter report would make the subtraction below wrap round, and substr
    // would throw instead of the test failing with the text shown.
    ASSERT_GE(text.size(), failure.size()) << text;
    EXPECT_EQ(text.substr(text.size() - failure.size()), failure) << text;
    // The draft could still be created, and it was writing to it that failed. Only the first and
    // the last line of the report are fixed here; what stands between them is left open.
    EXPECT_EQ(text.rfind("created C:\\PUBAMP6.TMP (" + c + "/PUBAMP6.TMP)\n", 0), 0u) << text;
}

}  // namespace
}  // namespace lura::test
