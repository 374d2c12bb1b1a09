// The real LURAI in a terminal on the paths of a first run that a Linux user
// takes: a subdirectory typed with "/", and a first run cut short.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/test_system.h"
#include "tests/support/tmux_session.h"

namespace lura::lurai_test {
namespace {

const std::string lurai = std::string(LURA_BIN_DIR) + "/lurai";

// Option A's first screen after the missing-file screen of a first run.
void through_missing_file_screen(test::TmuxSession& session, const char* option) {
    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    ASSERT_TRUE(session.type_until(option, "Hit any key to proceed through these options."));
    ASSERT_TRUE(session.type_until("x", "Type the letter defining your configuration"));
}

TEST(FirstRunInATerminal, SubdirectoryTypedWithASlashCountsFromTheRoot) {
    test::TempDrives drives("C");
    test::TmuxSession session(lurai, test::TmuxOptions().in(drives.root('C').string()));
    through_missing_file_screen(session, "a");
    ASSERT_TRUE(session.type_until("d", "Are the hard drive and Lura subdirectory the defaults?"));
    ASSERT_TRUE(session.type_until("n", "Enter the letter of the hard drive (C or D)."));
    ASSERT_TRUE(session.type_until("c", "Enter the name you want for the Lura subdirectory."));
    session.send_text("/LURA");
    session.send_key("Enter");
    // A new directory: the program disk is to be copied into it.
    ASSERT_TRUE(session.wait_for("Enter the letter of the floppy drive containing the LURA"))
        << session.capture();
    EXPECT_TRUE(std::filesystem::is_directory(drives.root('C') / "LURA"));
}

// Killed once NAME.DAT exists and before anything is written to it, a first
// run leaves NAME.DAT of 0 bytes, which the next run takes as missing.
TEST(FirstRunInATerminal, RunAfterAFirstRunCutShortStartsTheFirstRunAgain) {
    test::TempDrives drives("C");
    {
        test::TempDrives place("S");
        std::string pid_file = (place.root('S') / "pid").string();
        // The program's own process id, for the signal.
        test::TmuxSession session("sh -c 'echo $$ >" + pid_file + "; exec " + lurai + "'",
                                  test::TmuxOptions().in(drives.root('C').string()));
        through_missing_file_screen(session, "f");
        ASSERT_TRUE(session.type_until("b", "combination that works with your printer."));
        ASSERT_EQ(std::filesystem::file_size(drives.root('C') / "NAME.DAT"), 0u);
        pid_t program = std::stoi(place.read_file('S', "pid"));
        ASSERT_EQ(kill(program, SIGHUP), 0);
        EXPECT_EQ(session.wait_for_exit(), 128 + SIGHUP);
    }
    test::TmuxSession session(lurai, test::TmuxOptions().in(drives.root('C').string()));
    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    ASSERT_TRUE(session.type_until("f", "Hit any key to proceed through these options."))
        << session.capture();
    EXPECT_TRUE(session.wait_for("You then will be able to initialize the data files."));
    ASSERT_TRUE(session.type_until("x", "Type the letter defining your configuration"));
}

}  // namespace
}  // namespace lura::lurai_test
