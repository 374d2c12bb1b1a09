// LURAI run in-process on temporary drives, and the screens and NAME.DAT
// records its tests compare against.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/lurai.h"
#include "tests/support/test_system.h"

namespace lura::lurai_test {

using test::FixedClock;
using test::TempDrives;

inline const Text escape = "\x1b";
inline const Text enter = "\r";
inline const Text backspace = "\b";

// Options A to D of a chained run answered as plainly as they can be: one
// floppy drive of at least 720k, bold and italics, Enter at the six prompts
// of option C and a key at its summary, Poems, and no categories.
inline const Text plain_answers_a_to_d =
    "b"
    "a"
    "\r\r\r\r\r\r"
    "x"
    "a"
    "\x1b";

// One run of the whole program from its banner, keys from the console's
// script, on drive C: unless told otherwise.
struct LuraiRun {
    explicit LuraiRun(const std::string& letters = "C") : drives(letters) {}

    int run() { return run_on(os); }
    int run_on(Os& seam) {
        System sys("LURAI", console, seam, drives.drives('C'), clock);
        Lurai lurai(sys);
        int status = sys.run([&] { start_up(lurai); });
        final_screen = screen_lines(sys.console.screen());
        report = sys.end_report(status);
        return status;
    }

    TempDrives drives;
    PosixOs os;
    HeadlessConsole console;
    FixedClock clock;
    std::vector<std::string> final_screen;  // as the program left it
    std::vector<std::string> report;        // the lines of the end report
};

// A whole screen from its first lines; the rest are empty.
inline std::vector<std::string> screen_of(std::vector<std::string> lines) {
    lines.resize(Screen::rows);
    return lines;
}

inline void expect_screen(const Screen& screen, const std::vector<std::string>& first_lines) {
    EXPECT_EQ(screen_lines(screen), screen_of(first_lines)) << screen_dump(screen);
}

inline HeadlessConsole::Check screen_is(std::vector<std::string> first_lines) {
    return [first_lines](const Screen& screen) { expect_screen(screen, first_lines); };
}

inline const std::vector<std::string> banner_and_menu = {
    "This is the LURA Initializaiton Program, Version 6.1, written by TPX.",
    "It initializes the files needed by the LURA Program, Version 6.1",
    "The first time you must do a full initialization.",
    "",
    "Select an initialization option.  Your choices are:",
    "    A --- Computer Configuration",
    "    B --- Printer Configuration",
    "    C --- Author's Name and Address",
    "    D --- Tailor LURA Screens to Your Needs",
    "    E --- Data Files",
    "    F --- Full Initialization",
    "ESC Key - Exit",
    "",
    "Enter letter of choice.",
};

// The menu as every later visit draws it: on a cleared screen.
inline const std::vector<std::string> main_menu_screen(banner_and_menu.begin() + 4,
                                                       banner_and_menu.end());

// Where a failed write of any option ends.
inline const std::vector<std::string> write_failure_screen = {
    "There is a problem.  You cannot write the file to the disk.",
    "Hit any key to exit this program.",
};

// A 40-byte record of NAME.DAT: the text, padded with spaces.
inline Text record(const Text& text) { return fixed_text(text, 40); }

inline Text settings_record(const Text& codes, int category_count, const Text& flag_and_marks,
                            const Text& remainder = "") {
    return record(codes + encode_int16(static_cast<int16_t>(category_count)) + flag_and_marks +
                  remainder);
}

inline Text category_record(const std::vector<Text>& names) {
    Text slots;
    for (const Text& name : names) slots += fixed_text(name, 5);
    return record(fixed_text(slots, 35));
}

// Record n (from 1) of a NAME.DAT's bytes; empty beyond its end.
inline Text record_of(const std::string& name_dat, int n) {
    size_t at = static_cast<size_t>(n - 1) * 40;
    return at < name_dat.size() ? name_dat.substr(at, 40) : Text{};
}

}  // namespace lura::lurai_test
