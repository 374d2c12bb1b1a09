// The screen model: where text lands, line ends, scrolling, control codes,
// and the key reads of the console.
#include "console/screen/screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/screen/console.h"
#include "console/text/runtime_error.h"
#include "tests/support/headless_console.h"
#include "tests/support/raised_error.h"

namespace lura {
namespace {

using test::raised_error;

// Element 0 is screen row 1. The expected values show that trailing blanks are missing from
// screen_lines, so an untouched row, or one holding only spaces, compares equal to "". Use
// row_text where the spaces themselves matter.
std::vector<std::string> first_lines(const Screen& screen, size_t n) {
    std::vector<std::string> lines = screen_lines(screen);
    lines.resize(n);
    return lines;
}

// Row and column both count from 1. Column 81 is a legal value here: it means the character in
// column 80 has been written and the wrap to the next row is still pending.
struct CursorAt {
    int row;
    int column;
    bool operator==(const CursorAt&) const = default;
};

CursorAt cursor_of(const Screen& screen) { return {screen.cursor_row(), screen.cursor_column()}; }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// CursorAt; otherwise a failed comparison would print raw bytes.
void PrintTo(const CursorAt& at, std::ostream* out) {
    *out << "(" << at.row << ", " << at.column << ")";
}

// An item is measured against the rest of the row before anything is written. From column 79 two
// cells are left, so "AB" stays and ends at column 81, while the three characters of "ABC" go to
// row 2 and leave the cursor in column 4.
TEST(ItemWrap, AnItemThatDoesNotFitStartsOnTheNextLine) {
    const std::string eighty(80, 'X');
    const std::string hundred(100, 'Y');
    struct Case {
        const char* name;
        int column;
        std::vector<std::string> items;
        std::vector<std::string> lines;
        CursorAt cursor;
    };
    // The long items separate two rules: 100 characters at column 1 start right there, with no
    // blank row first, but at column 5 they move to row 2 and split 80 and 20, ending at row 3,
    // column 21.
    const Case cases[] = {
        {"ABC at column 79 moves", 79, {"ABC"}, {"", "ABC", ""}, {2, 4}},
        {"AB at column 79 fits", 79, {"AB"}, {std::string(78, ' ') + "AB", "", ""}, {1, 81}},
        {"after pending wrap a character starts the next line",
         79,
         {"AB", "C"},
         {std::string(78, ' ') + "AB", "C", ""},
         {2, 2}},
        {"long item at column 1 is not moved",
         1,
         {hundred},
         {std::string(80, 'Y'), std::string(20, 'Y'), ""},
         {2, 21}},
        {"long item elsewhere starts on a new line first",
         5,
         {hundred},
         {"", std::string(80, 'Y'), std::string(20, 'Y')},
         {3, 21}},
        {"empty item prints nothing", 79, {""}, {"", "", ""}, {1, 79}},
        {"two items may break between them",
         1,
         {std::string(70, 'A'), "Name of twenty chars"},
         {std::string(70, 'A'), "Name of twenty chars", ""},
         {2, 21}},
        {"80 characters end in pending wrap", 1, {eighty}, {eighty, "", ""}, {1, 81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.move_cursor(1, c.column);
        // One call per item matters, because the wrap decision is taken for each call; joining the
        // strings would test a single longer item instead.
        for (const std::string& item : c.items) screen.print_text(item);
        EXPECT_EQ(first_lines(screen, 3), c.lines);
        EXPECT_EQ(cursor_of(screen), c.cursor);
    }
}

// The console reports the row the next character will land on, not the row of the last one. With
// the wrap pending on row 3 it says 4, whereas on row 24 it still says 24, because printing there
// scrolls and the character ends up on row 24 again.
TEST(CursorRow, IsTheRowOfTheNextPrintedCharacter) {
    struct Case {
        int row;
        int column;
        int cursor_row;
    };
    const Case cases[] = {{3, 1, 3}, {3, 80, 3}, {3, 81, 4}, {24, 81, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << ", " << c.column);
        HeadlessConsole backend;
        Console console(backend);
        console.move_cursor(c.row, std::min(c.column, 80));
        // move_cursor rejects column 81, so the pending state can only be reached by printing a
        // character in column 80.
        if (c.column == 81) console.print_text("#");  // into the pending wrap
        EXPECT_EQ(console.cursor_row(), c.cursor_row);
        console.print_text("X");
        EXPECT_EQ(console.screen().cell(c.cursor_row, c.column == 81 ? 1 : c.column).ch, 'X');
    }
}

// The line end uses up the pending wrap instead of adding to it. After 80 characters "next" is
// therefore on row 2, not row 3, and the two empty line ends that follow lead from row 2 to row 4.
TEST(LineEnd, AfterEightyCharactersAdvancesExactlyOneRow) {
    Screen screen;
    screen.print_line(std::string(80, 'X'));
    screen.print_text("next");
    EXPECT_EQ(first_lines(screen, 3), (std::vector<std::string>{std::string(80, 'X'), "next", ""}));
    screen.print_line();
    screen.print_line();
    EXPECT_EQ(cursor_of(screen), (CursorAt{4, 1}));
}

TEST(Scrolling, MovesRowsOneToTwentyFourOnlyAndKeepsRowTwentyFive) {
    Screen screen;
    // Row 25 is written first so that the later scroll has something to disturb if it reaches too
    // far.
    screen.move_cursor(25, 1);
    screen.print_text("status line");
    for (int row = 1; row <= 24; ++row) {
        screen.move_cursor(row, 1);
        screen.print_text("row " + std::to_string(row));
    }
    // The colours change only now, so the blank row brought in by the scroll can be told apart
    // from the default 7 on 0 that the older cells carry.
    screen.set_colours(2, 1);
    screen.print_line();  // on row 24
    std::vector<std::string> expected;
    // Row 1 is lost and rows 2 to 24 move up by one, which gives 23 texts, then the blank row 24
    // and the untouched row 25: 25 entries, as many as screen_lines returns.
    for (int row = 2; row <= 24; ++row) expected.push_back("row " + std::to_string(row));
    expected.push_back("");
    expected.push_back("status line");
    EXPECT_EQ(screen_lines(screen), expected);
    EXPECT_EQ(cursor_of(screen), (CursorAt{24, 1}));
    EXPECT_EQ(screen.cell(24, 1), (Cell{' ', 2, 1}));  // the new row in the current colours
    EXPECT_EQ(screen.cell(25, 1), (Cell{'s', 7, 0}));
}

// Clearing fills the cells with the current colours, not the defaults, and sends the cursor to row
// 1, column 1. Indexes 2 and 24 below are rows 3 and 25.
TEST(Scrolling, ClearScreenLeavesRowTwentyFive) {
    Screen screen;
    screen.move_cursor(25, 1);
    screen.print_text("status line");
    screen.move_cursor(3, 3);
    screen.print_text("text");
    screen.set_colours(14, 1);
    screen.clear_screen();
    EXPECT_EQ(screen_lines(screen)[2], "");
    EXPECT_EQ(screen_lines(screen)[24], "status line");
    EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 14, 1}));
    EXPECT_EQ(cursor_of(screen), (CursorAt{1, 1}));
}

TEST(ControlCodes, MoveTheCursorWithoutWriting) {
    const std::string filled(80, '#');
    struct Case {
        const char* name;
        CursorAt from;
        std::string text;
        CursorAt to;
    };
    // Left and right cross row ends: from column 80 to column 1 of the next row, and from column 1
    // to column 80 of the row before. At the top left corner, and for up on row 1 or down on row
    // 24, the cursor stays put and nothing scrolls.
    const Case cases[] = {
        {"7 bell", {3, 5}, "\x07", {3, 5}},
        {"10 line feed", {3, 5}, "\n", {4, 1}},
        {"13 carriage return", {3, 5}, "\r", {4, 1}},
        {"11 home", {5, 10}, "\x0b", {1, 1}},
        {"28 right", {3, 5}, "\x1c", {3, 6}},
        {"28 right from column 80", {3, 80}, "\x1c", {4, 1}},
        {"29 left", {3, 5}, "\x1d", {3, 4}},
        {"29 left from column 1", {3, 1}, "\x1d", {2, 80}},
        {"29 left at row 1 column 1", {1, 1}, "\x1d", {1, 1}},
        {"30 up", {3, 5}, "\x1e", {2, 5}},
        {"30 up on row 1", {1, 5}, "\x1e", {1, 5}},
        {"31 down", {3, 5}, "\x1f", {4, 5}},
        {"31 down on row 24", {24, 5}, "\x1f", {24, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        // Every cell of the window holds '#', so a control code that wrote even a space would show
        // up. The last fill leaves a wrap pending on row 24, and the next move_cursor drops it
        // without scrolling.
        for (int row = 1; row <= 24; ++row) {
            screen.move_cursor(row, 1);
            screen.print_text(filled);
        }
        screen.move_cursor(c.from.row, c.from.column);
        screen.print_text(c.text);
        EXPECT_EQ(cursor_of(screen), c.to);
        for (int row = 1; row <= 24; ++row) EXPECT_EQ(screen.row_text(row), filled) << row;
    }
}

TEST(ControlCodes, BellIsCounted) {
    Screen screen;
    screen.print_text("\x07\x07");
    EXPECT_EQ(screen.bells(), 2);
}

// Stops are eight columns apart: 1, 9, 17 and so on. Column 10 goes to 17 by writing seven spaces
// over what was there. From 73 or 80 the spaces run to the end of the row and leave the cursor at
// 81, still on row 1.
TEST(ControlCodes, TabPrintsSpacesToTheNextStop) {
    struct Case {
        int column;
        int to;
    };
    const Case cases[] = {{1, 9}, {8, 9}, {9, 17}, {10, 17}, {73, 81}, {80, 81}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Screen screen;
        screen.move_cursor(1, 1);
        screen.print_text(std::string(80, '#'));
        screen.move_cursor(1, c.column);
        screen.print_text("\t");
        EXPECT_EQ(cursor_of(screen), (CursorAt{1, c.to}));
        std::string expected(80, '#');
        expected.replace(static_cast<size_t>(c.column - 1), static_cast<size_t>(c.to - c.column),
                         static_cast<size_t>(c.to - c.column), ' ');
        EXPECT_EQ(screen.row_text(1), expected);
    }
}

TEST(ControlCodes, FormFeedClearsTheWindow) {
    Screen screen;
    screen.move_cursor(25, 1);
    screen.print_text("status");
    screen.move_cursor(10, 10);
    // The form feed acts in the middle of the string: "text" is wiped and the X after it is
    // printed at the home position. The hex escape ends at X only because X is no hex digit; a
    // letter from A to F would become part of the code.
    screen.print_text("text\x0cX");
    std::vector<std::string> expected(25);
    expected[0] = "X";
    expected[24] = "status";
    EXPECT_EQ(screen_lines(screen), expected);
}

TEST(ControlCodes, GlyphCodesArePrintedLikeCharacters) {
    // These are the codes below 32, plus 127, that have no cursor, tab, bell or clearing effect;
    // 7, 9 to 13 and 28 to 31 are left out for that reason.
    std::vector<int> codes = {0, 1, 2, 3, 4, 5, 6, 8, 127};
    for (int code = 14; code <= 27; ++code) codes.push_back(code);
    for (int code : codes) {
        SCOPED_TRACE(code);
        Screen screen;
        // Starting in column 80 shows that the code takes exactly one cell: it must leave the wrap
        // pending, so that the A lands on row 3, column 1.
        screen.move_cursor(2, 80);
        // Built from a count and a character, since code 0 in a plain string literal would end the
        // text at once.
        screen.print_text(Text(1, static_cast<char>(code)));
        screen.print_text("A");
        EXPECT_EQ(screen.cell(2, 80).ch, code);
        EXPECT_EQ(screen.cell(3, 1).ch, 'A');
        EXPECT_EQ(cursor_of(screen), (CursorAt{3, 2}));
    }
}

TEST(TabToColumn, PrintsSpacesToTheColumn) {
    const std::string filled(80, '#');
    struct Case {
        int column;
        int n;
        std::string row1;
        std::string row2;
        CursorAt cursor;
    };
    // A target left of the cursor is reached on the next row, and the rest of the current row is
    // not blanked: from column 20 to 5 gives four spaces on row 2. Targets below 1 count as 1, and
    // those beyond the width wrap round, so 85 means 85 - 80 = 5. With the wrap pending, column 34
    // is reached by 33 spaces on row 2.
    const Case cases[] = {
        {1, 5, "    " + filled.substr(4), filled, {1, 5}},
        {5, 5, filled, filled, {1, 5}},
        {20, 5, filled, "    " + filled.substr(4), {2, 5}},
        {1, 0, filled, filled, {1, 1}},
        {1, 1, filled, filled, {1, 1}},
        {10, 0, filled, filled, {2, 1}},
        {1, 85, "    " + filled.substr(4), filled, {1, 5}},
        {81, 34, filled, std::string(33, ' ') + filled.substr(33), {2, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " n " << c.n);
        Screen screen;
        screen.print_text(filled + filled);
        screen.move_cursor(1, std::min(c.column, 80));
        // The cell already holds '#', so this changes only the cursor, and row 1 can still be
        // compared with the filled text.
        if (c.column == 81) screen.print_text("#");  // into the pending wrap
        screen.tab_to_column(c.n);
        EXPECT_EQ(screen.row_text(1), c.row1);
        EXPECT_EQ(screen.row_text(2), c.row2);
        EXPECT_EQ(cursor_of(screen), c.cursor);
    }
}

TEST(PrintNumberField, RightJustifiedOrPercentThenLineEnd) {
    struct Case {
        int16_t value;
        int width;
        std::string text;
    };
    // The minus sign counts towards the width: -5 fits in three with one space, but -100 needs
    // four. A number that does not fit is printed whole behind a '%', so the output is then wider
    // than the field.
    const Case cases[] = {
        {7, 3, "  7"},  {42, 3, " 42"},     {100, 3, "100"}, {100, 2, "%100"},
        {-5, 3, " -5"}, {-100, 3, "%-100"}, {0, 1, "0"},     {32767, 6, " 32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Screen screen;
        screen.print_text("#");
        screen.print_number_field(c.value, c.width);
        // The two extra characters are the leading '#' and one blank after the number, which shows
        // that the field starts at the cursor and that nothing is printed behind it.
        EXPECT_EQ(screen.row_text(1).substr(0, c.text.size() + 2), "#" + c.text + " ");
        EXPECT_EQ(cursor_of(screen), (CursorAt{2, 1}));
    }
}

// The field "  7" is written character by character: spaces in columns 79 and 80, then the 7 in
// column 1 of row 2. Moved as one item it would have left "  7" on row 2.
TEST(PrintNumberField, IsNotMovedByItemWrap) {
    Screen screen;
    screen.move_cursor(1, 79);
    screen.print_number_field(7, 3);
    EXPECT_EQ(first_lines(screen, 3), (std::vector<std::string>{"", "7", ""}));
    EXPECT_EQ(cursor_of(screen), (CursorAt{3, 1}));
}

TEST(MoveCursor, OutOfRangeRaisesIllegalFunctionCallAndChangesNothing) {
    using Args = std::tuple<std::optional<int>, std::optional<int>, std::optional<int>>;
    // Rows run from 1 to 25, columns from 1 to 80, and visibility is 0 or 1. The last three cases
    // mix valid parts with one bad part, so all parts must be checked before any is stored: {1, 1,
    // 2} must not move the cursor, and {26, 1, 1} must not show it.
    const Args cases[] = {
        {0, std::nullopt, std::nullopt},
        {26, std::nullopt, std::nullopt},
        {std::nullopt, 0, std::nullopt},
        {std::nullopt, 81, std::nullopt},
        {std::nullopt, std::nullopt, 2},
        {std::nullopt, std::nullopt, -1},
        {1, 1, 2},
        {1, 81, 1},
        {26, 1, 1},
    };
    for (const auto& [row, column, visible] : cases) {
        SCOPED_TRACE(testing::Message() << row.value_or(-99) << " " << column.value_or(-99) << " "
                                        << visible.value_or(-99));
        Screen screen;
        screen.move_cursor(5, 7);
        EXPECT_EQ(raised_error([&] { screen.move_cursor(row, column, visible); }),
                  ErrorCode::illegal_function_call);
        EXPECT_EQ(cursor_of(screen), (CursorAt{5, 7}));
        EXPECT_FALSE(screen.cursor_visible());
    }
}

// Each omitted argument keeps its own earlier value: row 5 survives the call that names only
// column 20, and that column survives the move to row 25.
TEST(MoveCursor, OmittedPartsStayAsTheyWere) {
    Screen screen;
    EXPECT_FALSE(screen.cursor_visible());  // hidden from the start
    screen.move_cursor(5, 7, 1);
    screen.move_cursor(std::nullopt, 20);
    EXPECT_EQ(cursor_of(screen), (CursorAt{5, 20}));
    EXPECT_TRUE(screen.cursor_visible());
    screen.move_cursor(25, std::nullopt, 0);
    EXPECT_EQ(cursor_of(screen), (CursorAt{25, 20}));
    EXPECT_FALSE(screen.cursor_visible());
    screen.move_cursor(1, 80);
    EXPECT_EQ(cursor_of(screen), (CursorAt{1, 80}));
}

TEST(SetColours, RangeAndEffect) {
    struct Case {
        int foreground;
        int background;
        bool valid;
    };
    // The foreground runs from 0 to 31 and the background from 0 to 15. Both edges are tried,
    // along with the first value beyond each.
    const Case cases[] = {{0, 0, true},   {31, 15, true}, {32, 0, false},
                          {-1, 0, false}, {0, 16, false}, {0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.foreground << " on " << c.background);
        Screen screen;
        // Known colours that differ from the defaults, so a rejected call can be seen to leave
        // both as they were, including the one that was in range.
        screen.set_colours(3, 4);
        if (c.valid) {
            screen.set_colours(c.foreground, c.background);
            EXPECT_EQ(screen.foreground(), c.foreground);
            EXPECT_EQ(screen.background(), c.background);
        } else {
            EXPECT_EQ(raised_error([&] { screen.set_colours(c.foreground, c.background); }),
                      ErrorCode::illegal_function_call);
            EXPECT_EQ(screen.foreground(), 3);
            EXPECT_EQ(screen.background(), 4);
        }
    }
}

TEST(SetColours, BlinkingForegroundAndBrightBackgroundInTheCells) {
    Screen screen;
    EXPECT_EQ(screen.foreground(), 7);
    EXPECT_EQ(screen.background(), 0);
    screen.set_colours(18, 9);
    screen.print_text("A");
    // The cell keeps the foreground 18 whole, but background 9 is stored as 1. background() on the
    // other hand returns the number as it was set, as the 15 in the range test shows.
    EXPECT_EQ(screen.cell(1, 1), (Cell{'A', 18, 1}));
}

TEST(Keys, PollKeyNeverWaits) {
    HeadlessConsole backend;
    backend.keys("x");  // a key pressed only later, when the program waits
    Console console(backend);
    // Keys given with keys() arrive only during a wait, unlike those from type_ahead(). A poll
    // therefore finds nothing, and the wait count of 0 shows that it did not get its answer by
    // waiting.
    EXPECT_EQ(console.poll_key(), "");
    EXPECT_EQ(backend.waits(), 0);
}

TEST(Keys, PollKeyGivesOrdinaryAndExtendedKeys) {
    HeadlessConsole backend;
    backend.type_ahead("a").type_ahead(Key::extended(72)).type_ahead(Key::ordinary(13));
    Console console(backend);
    EXPECT_EQ(console.poll_key(), "a");
    Text up = console.poll_key();
    // An extended key is two characters, NUL and the scan code. Code 72 is also the letter H, so
    // converting to upper case leaves the pair intact and a program can compare it afterwards.
    EXPECT_EQ(up, (Text{'\0', 72}));
    EXPECT_EQ(upper_case(up), up);
    EXPECT_EQ(console.poll_key(), "\r");
    EXPECT_EQ(console.poll_key(), "");
}

TEST(Keys, ReadKeyCharOfAnExtendedKeyIsOneNul) {
    HeadlessConsole backend;
    backend.extended(59).keys("b");
    Console console(backend);
    // Only the NUL comes back, so this call alone cannot tell one extended key from another;
    // poll_key and wait_for_any_key give both characters.
    EXPECT_EQ(console.read_key_char(), Text(1, '\0'));
    EXPECT_EQ(console.poll_key(), "");  // the scan code is dropped
    EXPECT_EQ(console.read_key_char(), "b");
}

// The queue is emptied before the wait, so "xyz" is never returned and the first result is the k
// that arrives while waiting. The extended key comes back with its scan code.
TEST(Keys, WaitForAnyKeyDropsKeysTypedAhead) {
    HeadlessConsole backend;
    backend.type_ahead("xyz").keys("k").extended(80);
    Console console(backend);
    EXPECT_EQ(console.wait_for_any_key(), "k");
    EXPECT_EQ(console.wait_for_any_key(), (Text{'\0', 80}));
    EXPECT_TRUE(backend.script_done());
}

TEST(Keys, ChecksRunWhenTheProgramWaits) {
    HeadlessConsole backend;
    std::vector<std::string> seen;
    // Checks and keys share one script and are taken in order: each check runs at the wait that
    // reaches it, before the following key is handed over, and so sees what was printed up to
    // then.
    backend.at_wait([&](const Screen& screen) { seen.push_back(screen_lines(screen)[0]); })
        .keys("1")
        .at_wait([&](const Screen& screen) { seen.push_back(screen_lines(screen)[0]); })
        .keys("2");
    Console console(backend);
    console.print_text("first");
    console.read_key_char();
    console.print_text(" second");
    console.read_key_char();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "first second"}));
}

// A wait with nothing left in the script throws instead of blocking, so a test that reads one key
// too many ends with the screen contents in the message rather than hanging.
TEST(Keys, AnExhaustedScriptFailsWithTheScreen) {
    HeadlessConsole backend;
    Console console(backend);
    console.print_line("Press any key");
    try {
        console.read_key_char();
        ADD_FAILURE() << "the wait must not return";
    } catch (const ScriptExhausted& exhausted) {
        EXPECT_NE(std::string(exhausted.what()).find(" 1|Press any key"), std::string::npos)
            << exhausted.what();
    }
}

// Each console call costs what it changes: the screen names the cells that
// changed, and a copy made of those alone is the screen.
TEST(Damage, NamesOnlyTheCellsThatChanged) {
    Screen screen;
    screen.move_cursor(3, 5);
    screen.print_text("abc");
    // Forgets the damage from writing "abc", so that only the next print is measured.
    screen.clear_damage();
    screen.move_cursor(3, 6);
    screen.print_text("bX");  // the b is there already
    for (int row = 1; row <= Screen::rows; ++row) {
        SCOPED_TRACE(row);
        Screen::RowDamage damage = screen.damage(row);
        EXPECT_EQ(damage.any(), row == 3);
        if (row == 3) {
            // The text "abc" fills columns 5 to 7. Printing "bX" from column 6 rewrites the same b
            // and replaces the c, so the first and last changed columns are both 7.
            EXPECT_EQ(std::make_pair(damage.first, damage.last), std::make_pair(7, 7));
        }
    }
    screen.clear_damage();
    // Moving the cursor touches no cell, so it must not mark any row as damaged.
    screen.move_cursor(1, 1, 0);
    for (int row = 1; row <= Screen::rows; ++row) EXPECT_FALSE(screen.damage(row).any());
}

TEST(Damage, ACopyOfTheChangesAloneIsTheScreen) {
    Screen screen;
    Screen copy;
    // The changes must be taken before the damage is cleared, or they would be lost to the copy. A
    // cell missed once stays wrong until it changes again, which is why the whole screen is
    // compared after each step.
    auto same = [&] {
        copy.take_changes(screen);
        screen.clear_damage();
        for (int row = 1; row <= Screen::rows; ++row) {
            for (int column = 1; column <= Screen::columns; ++column) {
                ASSERT_EQ(copy.cell(row, column), screen.cell(row, column)) << row << "," << column;
            }
        }
        EXPECT_EQ(copy.cursor_row(), screen.cursor_row());
        EXPECT_EQ(copy.cursor_column(), screen.cursor_column());
        EXPECT_EQ(copy.cursor_visible(), screen.cursor_visible());
    };
    screen.set_colours(14, 1);
    screen.print_line("first line");
    same();
    // Thirty lines starting on row 2 run past row 24, so several scrolls pile up between two
    // copies and their damage must add up correctly.
    for (int line = 0; line < 30; ++line) screen.print_line("scrolled " + std::to_string(line));
    same();
    screen.move_cursor(25, 1, 1);
    screen.print_text("row 25");
    same();
    // A bell changes no cell, yet the copy has to learn of it; the count checked at the end shows
    // that it travels with the changes, along with the cursor.
    screen.print_text("\x07\x0c");
    same();
    EXPECT_EQ(copy.bells(), 1);
}

}  // namespace
}  // namespace lura
