// The line editor and the current-data prompt, called on their own.
#include <gtest/gtest.h>

#include <functional>

#include "tests/setup/lurai_run.h"

namespace lura::lurai_test {
namespace {

// Runs one input routine on a screen that starts empty, with the cursor at
// row 1, column 1.
struct RoutineRun {
    // The inputs go into the Lurai before the routine runs, and the results are copied out
    // afterwards, because the Lurai and its System end with this call. The console is a member
    // instead, so a test can script its keys first; they must be queued before this is called.
    void run(const std::function<void(Lurai&)>& routine) {
        PosixOs os;
        TempDrives drives;
        FixedClock clock;
        System sys("LURAI", console, os, drives.drives('C'), clock);
        Lurai lurai(sys);
        lurai.input_limit = input_limit;
        lurai.current_value = current_value;
        EXPECT_EQ(sys.run([&] { routine(lurai); }), 0);
        typed_text = lurai.typed_text;
        keep_flag = lurai.keep_flag;
        lines = screen_lines(sys.console.screen());
    }

    HeadlessConsole console;
    int input_limit = 0;
    Text current_value;
    Text typed_text;
    // No case expects -1, so it cannot be mistaken for an answer before run has copied the
    // routine's flag.
    int keep_flag = -1;
    std::vector<std::string> lines;
};

TEST(LineEditor, TypedTextFollowsTheEditingRules) {
    struct Case {
        const char* what;
        int input_limit;
        Text keys;
        Text typed_text;
    };
    // The limit counts kept characters, not keys: with limit 3, "abcd" keeps "abc", and Backspace
    // then removes the c, not the dropped d. A space counts as leading whenever the text is empty,
    // so the one after "a\b" is dropped too.
    const Case cases[] = {
        {"Enter first", 30, "\r", ""},
        {"leading spaces dropped", 30, "  ab c\r", "ab c"},
        {"surplus keys dropped", 3, "abcdef\r", "abc"},
        {"Backspace at the limit", 3, "abcd\b\r", "ab"},
        {"Backspace on an empty text", 30, "\b\bx\r", "x"},
        {"no leading space after Backspace empties", 30, "a\b b\r", "b"},
        {"control keys are text", 30, "\t\x1b\r", "\t\x1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoutineRun run;
        run.input_limit = c.input_limit;
        run.console.keys(c.keys);
        run.run(line_editor);
        EXPECT_EQ(run.typed_text, c.typed_text);
        // Surplus keys must be read and dropped, not left waiting for whatever asks next.
        EXPECT_TRUE(run.console.script_done());
    }
}

// The 14 blanks before "Jane" put it at column 15; the two typed spaces are dropped and do not
// shift it.
TEST(LineEditor, TextAreaStartsAtColumn15BelowThePrompt) {
    RoutineRun run;
    run.input_limit = 30;
    run.console.keys("  Jane\r");
    run.run(line_editor);
    EXPECT_EQ(run.lines, screen_of({"Your input is:", "              Jane"}));
}

TEST(LineEditor, BackspaceBlanksColumns15To79AndReprintsTheText) {
    RoutineRun run;
    run.input_limit = 30;
    run.console.keys("AB\b");
    // The check runs while the editor waits for the key after Backspace, so it has to be queued
    // between "AB\b" and Enter.
    run.console.at_wait([](const Screen& screen) {
        // 14 + 1 + 64 + 1 makes the 80 columns of the row: of the x's printed beforehand only the
        // one in column 80 is left. The cursor stands right behind the A.
        EXPECT_EQ(screen.row_text(2), spaces(14) + "A" + spaces(64) + "x");
        EXPECT_EQ(screen.cursor_row(), 2);
        EXPECT_EQ(screen.cursor_column(), 16);
    });
    run.console.keys("\r");
    run.run([](Lurai& lurai) {
        // Something on the editor's row beforehand shows how far the blanking goes.
        lurai.sys.console.move_cursor(2, 1);
        lurai.sys.console.print_text(Text(80, 'x'));
        // Back to the top, so that the prompt lands on row 1 and the typed text on the filled row
        // 2.
        lurai.sys.console.move_cursor(1, 1);
        line_editor(lurai);
    });
    EXPECT_EQ(run.typed_text, "A");
}

// With a limit of 2 the NUL and "a" fill the text and "b" is dropped. Had the arrow key taken two
// places, "a" would be missing as well.
TEST(LineEditor, ArrowKeyIsOneNulTakingOnePlace) {
    RoutineRun run;
    run.input_limit = 2;
    run.console.extended(72).keys("ab\r");
    run.run(line_editor);
    EXPECT_EQ(run.typed_text, Text(1, '\0') + "a");
}

// A value that is empty or all spaces prints nothing and gives keep_flag 0. NUL bytes are not
// spaces, so they count as data and are offered.
TEST(CurrentDataPrompt, ShowsAnyValueThatIsNotAllSpaces) {
    struct Case {
        const char* what;
        Text current_value;
        int keep_flag;
        std::vector<std::string> screen;
    };
    const Case cases[] = {
        {"all spaces", spaces(40), 0, {}},
        {"empty", "", 0, {}},
        {"X and 39 spaces",
         "X" + spaces(39),
         1,
         {"The current data is:", "    X", "To keep the current data just hit ENTER."}},
        {"NUL bytes",
         Text(30, '\0'),
         1,
         {"The current data is:", "    " + Text(30, '\0'),
          "To keep the current data just hit ENTER."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoutineRun run;
        run.current_value = c.current_value;
        run.run(current_data_prompt);
        EXPECT_EQ(run.keep_flag, c.keep_flag);
        EXPECT_EQ(run.lines, screen_of(c.screen));
    }
}

TEST(CurrentDataPrompt, PrintsTheValueWithItsTrailingSpaces) {
    RoutineRun run;
    run.current_value = "X" + spaces(39);
    run.run([](Lurai& lurai) {
        lurai.sys.console.move_cursor(2, 1);
        lurai.sys.console.print_text(Text(80, '#'));
        lurai.sys.console.move_cursor(1, 1);
        current_data_prompt(lurai);
    });
    // The indent of 4, the X and its 39 spaces overwrite 44 columns, which leaves 36 of the 80 #
    // signs. A trimmed value would leave more of them.
    EXPECT_EQ(run.lines[1], "    X" + spaces(39) + Text(36, '#'));
}

}  // namespace
}  // namespace lura::lurai_test
