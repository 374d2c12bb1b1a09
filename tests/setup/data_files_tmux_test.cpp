// The real LURAI in a terminal: a full initialization in an empty directory,
// from the first key to the end.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/system/system.h"
#include "tests/setup/fresh_data_set.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/test_system.h"
#include "tests/support/tmux_session.h"

namespace lura {
namespace {

using namespace fresh_data_set;

Text today_text() {
    Date today = SystemClock().today();
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", today.month, today.day, today.year);
    return text;
}

TEST(DataFilesInATerminal, FullInitializationInAnEmptyDirectory) {
    test::TempDrives drives("C");
    Text date_before = today_text();
    // The shell reports the exit status on the screen: tmux 3.3a now and
    // then marks a pane dead without ever taking its status.
    // The report of the changes below the screen is another test's.
    test::TmuxSession session(
        std::string(LURA_BIN_DIR) + "/lurai 2>/dev/null; echo LURAI-STATUS=$?",
        {.working_directory = drives.root('C').string()});

    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    // A single key is pressed until the next screen shows: every single-key
    // choice throws away the keys typed before it asks. Enter at the line
    // editor is pressed once, as the editor keeps what is typed ahead.
    struct Step {
        const char* key;  // a tmux key name, or text typed as is
        bool named;
        const char* then_shows;
    };
    const std::vector<Step> steps = {
        {"F", false, "Hit any key to proceed through these options."},
        {"x", false, "Type the letter defining your configuration"},
        {"B", false, "combination that works with your printer."},
        {"A", false, "First names look great!"},
        {"Enter", true, "program generates.  You can type up to 30 letters."},
        {"Enter", true, "First your street address."},
        {"Enter", true, "Now enter your city."},
        {"Enter", true, "Now enter the 2 letter abbreviation of your state."},
        {"Enter", true, "Enter your ZIP code."},
        {"Enter", true, "You have entered the following name and address data:"},
        {"x", false, "items you write."},
        {"A", false, "ESC key - Publisher Categories OK"},
        {"Escape", true, "LURAI-STATUS="},
    };
    for (const Step& step : steps) {
        if (std::string(step.key) == "Enter") {
            session.send_key("Enter");
            ASSERT_TRUE(session.wait_for(step.then_shows)) << step.then_shows;
            continue;
        }
        bool shown = step.named ? session.press_key_until(step.key, step.then_shows)
                                : session.type_until(step.key, step.then_shows);
        ASSERT_TRUE(shown) << step.then_shows;
    }
    ASSERT_TRUE(session.wait_for("LURAI-STATUS="));
    std::vector<std::string> expected(25);
    expected[0] = "LURAI-STATUS=0";
    EXPECT_EQ(session.lines(), expected) << "a cleared screen at the end, status 0";

    Text date_after = today_text();
    ASSERT_EQ(date_before, date_after) << "the run passed midnight";
    EXPECT_TRUE(drives.exists('C', "NAME.DAT"));
    expect_fresh_data_set(drives, dates_of(date_after));
}

// Only changed cells reach the terminal: the progress line's hundred steps
// and the screens around them stay a small, fixed number of bytes, on xterm
// and on tmux under each of its types, which do not say that tmux erases in
// the current background colour. script records what the program writes to
// its terminal; its own first line and the report of the changes after the
// terminal is given back are not part of the drawing.
TEST(DataFilesInATerminal, OptionEDrawsItsWholeRunInFewerThan1200Bytes) {
    test::TmuxServer server;
    for (const char* type : {"xterm-256color", "tmux-256color", "screen", "screen-256color"}) {
        SCOPED_TRACE(type);
        test::TempDrives drives("C");
        drives.write_file('C', "NAME.DAT", lurai_test::settings_record("BPA", 0, "N0000000"));
        std::string log = (drives.root('C').parent_path() / "typescript").string();
        test::TmuxSession session("TERM=" + std::string(type) + " script -q -e -c " +
                                      std::string(LURA_BIN_DIR) + "/lurai " + log +
                                      "; echo LURAI-STATUS=$?",
                                  test::TmuxOptions().in(drives.root('C').string()).on(server));
        ASSERT_TRUE(session.wait_for("Enter letter of choice."));
        ASSERT_TRUE(session.type_until("E", "LURAI-STATUS="));
        ASSERT_TRUE(session.wait_for("LURAI-STATUS=0"));

        std::ifstream in(log, std::ios::binary);
        std::string typescript((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        size_t start = typescript.find('\n');
        size_t report = typescript.find("created C:\\");
        ASSERT_NE(start, std::string::npos);
        ASSERT_NE(report, std::string::npos) << typescript;
        EXPECT_LT(report - (start + 1), 1200u) << typescript;
        EXPECT_TRUE(drives.exists('C', "STAT.DAT"));
    }
}

// A write that starts at the file-size limit (ulimit -f) fails like a write
// to a full disk: option E ends on its write-failure screen and LURAI with
// status 1, instead of being killed by SIGXFSZ with nothing said. The report
// cannot be written to its file under that limit either, and ends nothing.
TEST(DataFilesInATerminal, AFileSizeLimitEndsOnTheWriteFailureScreen) {
    test::TempDrives drives("C");
    drives.write_file('C', "NAME.DAT", lurai_test::settings_record("BPA", 0, "N0000000"));
    std::string report = (drives.root('C').parent_path() / "report").string();
    test::TmuxSession session("ulimit -f 0; " + std::string(LURA_BIN_DIR) + "/lurai 2>" + report +
                                  "; echo LURAI-STATUS=$?",
                              {.working_directory = drives.root('C').string()});
    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    ASSERT_TRUE(session.type_until("E", lurai_test::write_failure_screen[0]));
    EXPECT_TRUE(session.wait_for(lurai_test::write_failure_screen[1]));
    ASSERT_TRUE(session.type_until("x", "LURAI-STATUS="));
    EXPECT_TRUE(session.wait_for("LURAI-STATUS=1")) << session.capture();
}

}  // namespace
}  // namespace lura
