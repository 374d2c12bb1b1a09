// The real LURAI in a terminal: a first run through options A to D in an
// empty directory, back to the main menu, and out with ESC.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/setup/lurai_run.h"
#include "tests/support/tmux_session.h"

namespace lura::lurai_test {
namespace {

// The shell reports the status: tmux now and then never reaps a pane's
// process, and its exit status would never show.
const std::string command_line =
    "'" + std::string(LURA_BIN_DIR) + "/lurai' 2>/dev/null; echo \"exit status $?\"";

TEST(LuraiInATerminal, FirstRunThroughOptionsAToD) {
    TempDrives drives("C");
    test::TmuxSession session(command_line,
                              {.working_directory = drives.root('C').string(), .environment = {}});

    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    EXPECT_EQ(session.lines(), screen_of(banner_and_menu)) << session.capture();

    // A single key is pressed until the next screen shows, as a key that
    // comes before the program waits is thrown away; a line for the line
    // editor is typed once, since the editor keeps what is typed ahead.
    struct Step {
        std::string key_or_line;
        bool line;
        const char* then_shows;
    };
    const std::vector<Step> steps = {
        {"b", false, "Hit any key to proceed through these options."},
        {"x", false, "Type the letter defining your configuration"},
        {"a", false, "combination that works with your printer."},
        {"d", false, "First names look great!"},
        {"Jane", true, "program generates.  You can type up to 30 letters."},
        {"Jane Q. Poet", true, "First your street address."},
        {"12 Elm St", true, "Now enter your city."},
        {"Springfield", true, "Now enter the 2 letter abbreviation of your state."},
        {"il", true, "Enter your ZIP code."},
        {"62701-1234", true, "You have entered the following name and address data:"},
        {"x", false, "items you write."},
        {"a", false, "ESC key - Publisher Categories OK"},
        {"a", false, "Enter the publisher category you want to add"},
        {"Fem", true, "ESC key - Publisher Categories OK"},
        {"a", false, "Enter the publisher category you want to add"},
        {"arts", true, "ESC key - Publisher Categories OK"},
    };
    for (const Step& step : steps) {
        if (step.line) {
            session.send_text(step.key_or_line);
            session.send_key("Enter");
            ASSERT_TRUE(session.wait_for(step.then_shows)) << step.then_shows;
        } else {
            ASSERT_TRUE(session.type_until(step.key_or_line, step.then_shows)) << step.then_shows;
        }
    }
    ASSERT_TRUE(session.press_key_until("Escape", "Select an initialization option."));

    EXPECT_TRUE(session.wait_for_lines(screen_of(main_menu_screen)));
    EXPECT_EQ(drives.read_file('C', "NAME.DAT"),
              settings_record("APD", 2, "N0000000") +
                  record(fixed_text("Jane", 30) + encode_int16(37)) + record("Jane Q. Poet") +
                  record("12 Elm St") + fixed_text("Springfield", 28) + "IL" + "62701-1234" +
                  category_record({"Fem", "arts"}));

    // An arrow key, Alt+1 and a sequence the terminal's description lacks
    // are no ESC, and a letter that is no choice is ignored: the menu still
    // takes the next choice, B, and is back after its answer.
    // Each read at the menu's wait: typed at once, the later ones would be
    // thrown away as typed ahead.
    ASSERT_TRUE(session.press_key_until_read("Up"));
    ASSERT_TRUE(session.press_key_until_read("M-1"));
    ASSERT_TRUE(session.type_until_read("\x1b[99~"));
    ASSERT_TRUE(session.type_until_read("x"));
    ASSERT_TRUE(session.type_until("b", "combination that works with your printer."));
    ASSERT_TRUE(session.type_until("a", "Select an initialization option."));
    EXPECT_TRUE(session.wait_for_lines(screen_of(main_menu_screen)));

    session.send_key("Escape");
    ASSERT_TRUE(session.wait_for("exit status 0"));
    // The program leaves a cleared screen.
    std::vector<std::string> lines = session.lines();
    std::erase(lines, "exit status 0");
    EXPECT_EQ(lines, std::vector<std::string>(Screen::rows - 1)) << session.capture();
}

// A key typed while the window is too small would answer a screen the user
// cannot see: it is dropped, and the menu comes back as it was.
TEST(LuraiInATerminal, KeysTypedWhileTheWindowIsTooSmallAreDropped) {
    TempDrives drives("C");
    test::TmuxSession session(command_line,
                              {.working_directory = drives.root('C').string(), .environment = {}});
    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    session.resize(70, 25);
    ASSERT_TRUE(session.wait_for("The window is too small."));
    // Keys the menu would act on; ESC and Ctrl+C there would leave.
    session.send_text("b");
    session.send_text("e");
    // Still too small: LURAI has seen the keys typed before.
    session.resize(75, 25);
    ASSERT_TRUE(session.wait_for("it has 75 columns and 25 rows."));
    session.resize(80, 25);
    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    EXPECT_EQ(session.lines(), screen_of(banner_and_menu)) << session.capture();
    // The menu still takes its keys.
    ASSERT_TRUE(session.type_until("b", "Hit any key to proceed through these options."));
    EXPECT_FALSE(session.exited());
}

// Names typed with letters the code page lacks reach NAME.DAT in their
// nearest form, each byte of it counting towards the field's limit.
TEST(LuraiInATerminal, LettersOutsideTheCodePageAreStoredInTheirNearestForm) {
    TempDrives drives("C");
    test::TmuxSession session(command_line,
                              {.working_directory = drives.root('C').string(), .environment = {}});
    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    const std::vector<std::pair<std::string, const char*>> keys = {
        {"b", "Hit any key to proceed through these options."},
        {"x", "Type the letter defining your configuration"},
        {"a", "combination that works with your printer."},
        {"d", "First names look great!"},
    };
    for (const auto& [key, then_shows] : keys) ASSERT_TRUE(session.type_until(key, then_shows));
    const std::vector<std::pair<std::string, const char*>> lines = {
        {"Łukasz", "program generates.  You can type up to 30 letters."},
        {"Jiří Čermák", "First your street address."},
        {"ul. Żółć 5", "Now enter your city."},
        {"Łódź", "Now enter the 2 letter abbreviation of your state."},
        // Two letters: the euro sign's first two.
        {"€", "Enter your ZIP code."},
        {"00-950", "You have entered the following name and address data:"},
    };
    for (const auto& [line, then_shows] : lines) {
        session.send_text(line);
        session.send_key("Enter");
        ASSERT_TRUE(session.wait_for(then_shows)) << then_shows;
    }
    EXPECT_TRUE(session.wait_for("Lukasz"));
    std::string name_dat = drives.read_file('C', "NAME.DAT");
    ASSERT_GE(name_dat.size(), 200u);
    EXPECT_EQ(name_dat.substr(40, 160), record(fixed_text("Lukasz", 30) + encode_int16(36)) +
                                            record("Jir\xA1 Cerm\xA0k") + record("ul. Z\xA2lc 5") +
                                            fixed_text("L\xA2"
                                                       "dz",
                                                       28) +
                                            "EU" + fixed_text("00-950", 10));
}

}  // namespace
}  // namespace lura::lurai_test

namespace lura::lurai_test {
namespace {

// Option A's copy from a drive A: that is not mapped: the screens pass it by
// at once, so the report says what the copy failed to do, and the run that
// goes on to its end has failed.
TEST(LuraiInATerminal, ACopyFromAnUnmappedDriveIsReportedAndFails) {
    TempDrives drives("CS");
    drives.write_file(
        'C', "NAME.DAT",
        settings_record("APD", 2, "N0000000") + record(fixed_text("Jane", 30) + encode_int16(37)) +
            record("Jane Q. Poet") + record("12 Elm St") + fixed_text("Springfield", 28) + "IL" +
            "62701-1234" + category_record({"Fem", "arts"}));
    const std::string report = (drives.root('S') / "report").string();
    test::TmuxSession session("env -u LURA_DRIVE_A '" + std::string(LURA_BIN_DIR) + "/lurai' 2>'" +
                                  report + "'; echo \"exit status $?\"",
                              test::TmuxOptions().in(drives.root('C').string()));
    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    ASSERT_TRUE(session.type_until("a", "Type the letter defining your configuration"));
    ASSERT_TRUE(session.type_until("d", "Are the hard drive and Lura subdirectory the defaults?"));
    ASSERT_TRUE(session.type_until("y", "containing the LURA Program Disk"));
    ASSERT_TRUE(session.type_until("a", "Hit any key to continue."));
    ASSERT_TRUE(session.type_until("x", "Select an initialization option."));
    session.send_key("Escape");
    ASSERT_TRUE(session.wait_for("exit status 1")) << session.capture();
    std::ifstream in(report);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "copying A:*.*: drive A: is not mapped (LURA_DRIVE_A is not set)");
}

// A character that is no PC key is typed text only: the euro sign does not
// start option E at the main menu ("EUR"), Y with circumflex does not answer
// Yes at the CAUTION screen.
TEST(LuraiInATerminal, CharactersOutsideTheCodePageAnswerNoSingleKeyScreen) {
    TempDrives drives("C");
    drives.write_file('C', "NAME.DAT", settings_record("BPA", 0, "N0000000"));
    drives.write_file('C', "POEM6.DAT", std::string(92 * 3, 'p'));
    auto before = drives.snapshot('C');
    test::TmuxSession session(command_line,
                              {.working_directory = drives.root('C').string(), .environment = {}});
    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    // Each typed while the screen waits for its key, and read: a key typed
    // before the wait would be dropped unseen.
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_TRUE(session.type_until_read("€"));
        EXPECT_EQ(session.capture().find("CAUTION"), std::string::npos) << session.capture();
    }
    ASSERT_TRUE(session.type_until("e", "CAUTION"));
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_TRUE(session.type_until_read("Ŷ"));
        EXPECT_EQ(session.capture().find("exit status"), std::string::npos) << session.capture();
    }
    EXPECT_TRUE(session.wait_for("Do you want to continue this program (Y or N)?"));
    ASSERT_TRUE(session.type_until("n", "exit status"));
    EXPECT_TRUE(session.wait_for("exit status 0"));
    EXPECT_EQ(drives.snapshot('C'), before);
}

}  // namespace
}  // namespace lura::lurai_test
