// The real programs started with drive variables that cannot be used, or in
// a directory that was deleted: one line on standard error naming it and
// the reason, and status 1, before the terminal is touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_system.h"
#include "tests/support/tmux_session.h"

namespace lura::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing file shows up below as a line
// count of 0.
std::string read_whole(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

struct BadStart {
    const char* what;
    std::string setup;  // shell commands run in the test's directory first
    std::string variable;
    std::string named;  // what the line must name
    std::string reason;
};

TEST(DrivesAtStartUp, ABadDrivePathOrADeletedStartEndsWithOneLine) {
    TempDrives place("S");
    // The kernel reports a current directory with its links resolved, so the base is resolved too;
    // otherwise the expected names might not match.
    const fs::path base = fs::canonical(place.root('S'));
    // Linux allows 255 bytes in one name, so a component of 300 is refused.
    const std::string too_long = (base / std::string(300, 'x')).string();
    const std::vector<BadStart> cases = {
        {"a link loop", "ln -s loop2 loop1 && ln -s loop1 loop2",
         "LURA_DRIVE_A=" + (base / "loop1").string(),
         "LURA_DRIVE_A names " + (base / "loop1").string(), "Too many levels of symbolic links"},
        {"a path too long", "", "LURA_DRIVE_D=" + too_long, "LURA_DRIVE_D names " + too_long,
         "File name too long"},
        {"a deleted start", "mkdir gone && cd gone && rmdir ../gone", "",
         "the current directory " + (base / "gone").string(), "No such file or directory"},
    };
    TmuxServer server;
    for (const char* program : {"lurai", "migr5-1", "migr6-0"}) {
        for (const BadStart& c : cases) {
            SCOPED_TRACE(std::string(program) + ", " + c.what);
            // Three programs by three cases share this directory, so what an earlier run left is
            // cleared first.
            fs::remove_all(base / "gone");
            fs::remove(base / "err");
            // Braces, unlike parentheses, run the setup in the same shell, so the cd into the
            // deleted directory still holds when the program starts. The variable is a prefix
            // assignment and reaches that one program only.
            std::string command = "cd '" + base.string() + "'; " +
                                  (c.setup.empty() ? "" : "{ " + c.setup + "; } 2>/dev/null; ") +
                                  c.variable + " " + std::string(LURA_BIN_DIR) + "/" + program +
                                  " 2>'" + (base / "err").string() + "'; echo \"status $?\"";
            TmuxSession session(command, TmuxOptions().on(server));
            ASSERT_TRUE(session.wait_for("status ")) << session.capture();
            EXPECT_NE(session.capture().find("status 1"), std::string::npos) << session.capture();
            std::string message = read_whole(base / "err");
            EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            // tmux gives 1 here while the pane shows the alternate screen.
            EXPECT_EQ(session.format("#{alternate_on}"), "0");
            // The links go before the next program's turn, because ln -s fails on a name that
            // exists. Removing a link does not follow it, so the loop does no harm here.
            fs::remove(base / "loop1");
            fs::remove(base / "loop2");
        }
    }
}

}  // namespace
}  // namespace lura::test
