// The real MIGR5-1 in a terminal, on a release-5.0 data set.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/migrate51/data_set50.h"
#include "tests/support/tmux_session.h"

namespace lura::migr51_test {
namespace {

std::vector<std::string> pane_screen(const test::TmuxSession& session) {
    std::vector<std::string> lines = session.lines();
    lines.resize(Screen::rows);
    return lines;
}

// Every wait for a key first throws away the keys typed before it, and a
// screen is up a moment before its wait begins: the key is pressed again
// until what follows it is there.
bool press_key_until(test::TmuxSession& session, const std::function<bool()>& done) {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 30; ++attempt) {
        session.send_text("x");
        for (auto deadline = std::chrono::steady_clock::now() + 1s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
            if (done()) return true;
        }
    }
    return false;
}

bool key_until_gone(test::TmuxSession& session, const std::string& text) {
    return press_key_until(session,
                           [&] { return session.capture().find(text) == std::string::npos; });
}

bool key_until_ended(test::TmuxSession& session) {
    return press_key_until(session, [&] { return session.exited(); });
}

// A first run without PUBAMP.DAT stops after step 1 on the missing-file
// lines, which wait for a key; with PUBAMP.DAT back, the second run passes
// over step 1 and completes the conversion.
TEST(Migr51InATerminal, ConvertsARelease50DataSet) {
    DataSet set = sample_data_set();
    TempDrives drives("CS");  // S: only for the exit status
    write_data_set(drives, set);
    std::filesystem::remove(drives.root('C') / "PUBAMP.DAT");
    // The exit status through the shell: tmux does not always report it.
    const std::string program = std::string(LURA_BIN_DIR) + "/migr5-1 2>" +
                                (drives.root('S') / "report").string() + "; echo $? >" +
                                (drives.root('S') / "status").string();
    test::TmuxOptions in_drive_c;
    in_drive_c.working_directory = drives.root('C').string();
    {
        test::TmuxSession session(program, in_drive_c);
        ASSERT_TRUE(session.wait_for("Then hit any key to continue."));
        EXPECT_EQ(pane_screen(session), screen_of(opening_screen_lines));
        ASSERT_TRUE(key_until_gone(session, "Then hit any key to continue."));
        ASSERT_TRUE(session.wait_for("Hit any key to exit this program."));
        EXPECT_EQ(pane_screen(session),
                  screen_of({"The POEM.DAT file has been converted to the POEMS.DAT file.",
                             "The original POEM.DAT file has been deleted.", "",
                             "The PUBAMP.DAT file in not in the default directory.  Locate this "
                             "file and",
                             "rerun this program.", "", "Hit any key to exit this program."}));
        ASSERT_TRUE(key_until_ended(session));
        EXPECT_EQ(drives.read_file('S', "status"), "1\n");
    }
    EXPECT_EQ(drives.snapshot('C'), (std::map<std::string, std::string>{
                                        {"POEMS.DAT", poems_dat(set)},
                                        {"PUB.DAT", pub_dat(set)},
                                        {"STATUS.DAT", status_dat(set)},
                                    }));

    drives.write_file('C', "PUBAMP.DAT", pubamp_dat(set));
    {
        test::TmuxSession session(program, in_drive_c);
        ASSERT_TRUE(session.wait_for("Then hit any key to continue."));
        ASSERT_TRUE(key_until_ended(session));
        EXPECT_EQ(drives.read_file('S', "status"), "0\n");
        // The program leaves its last screen behind.
        EXPECT_EQ(pane_screen(session), screen_of(converted_screen_lines));
    }
    EXPECT_EQ(drives.snapshot('C'),
              (std::map<std::string, std::string>{
                  {"POEMS.DAT", poems_dat(set)},
                  {"PUB.DAT", pub_dat(set)},
                  {"PUBSAMP.DAT", pubsamp_dat(set)},
                  {"STAT.DAT", with_cell(status_dat(set), 198, 1, 14, bytes({12, 20, 0xEA, 0x07}))},
              }));
}

}  // namespace
}  // namespace lura::migr51_test
