// The frame of LURAI: banner, main menu, run modes and the first-run case.
#include <gtest/gtest.h>

#include "tests/setup/lurai_run.h"

namespace lura::lurai_test {
namespace {

// The first list is taken by value, so a shared constant such as banner_and_menu is extended in a
// copy. Calls can nest: menu, missing-file lines and one prompt give 14 + 5 + 1 = 20 lines, and
// screen_is pads the rest with empty ones.
std::vector<std::string> with_lines(std::vector<std::string> lines,
                                    const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// Drawn below the menu that is still on the screen; the leading empty line separates it from
// "Enter letter of choice."
const std::vector<std::string> missing_file_lines = {
    "",
    "The file NAME.DAT in not in the default directory.",
    "This file is required by the LURA program.",
    "You must initialize the Configuration, Name/Address Data, and Tailor the",
    "LURA Screens (Options A, B, C, and D).",
};

HeadlessConsole::Check first_line_is(const std::string& line) {
    // The line is captured by value because the check runs later, inside run(), when a temporary
    // string passed by the caller is gone.
    return [line](const Screen& screen) {
        EXPECT_EQ(screen_lines(screen)[0], line) << screen_dump(screen);
    };
}

TEST(MainMenu, FirstMenuStandsBelowTheBannerAndEscEndsWritingNothing) {
    LuraiRun lurai;
    // The script has to be filled before run(), which plays it: the screen is compared while the
    // menu waits, and only then does ESC arrive.
    lurai.console.at_wait(screen_is(banner_and_menu)).keys(escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_EQ(lurai.final_screen, screen_of({}));
    EXPECT_TRUE(lurai.drives.snapshot('C').empty());
}

TEST(MainMenu, KeysThatAreNoChoiceAreIgnoredWithoutRedrawing) {
    LuraiRun lurai;
    // G is the first letter past the last choice, F. The banner still being there at the next wait
    // shows that nothing was redrawn, since a redrawn menu would start at the top without it.
    lurai.console.keys("xG1 \r").extended(72).extended(59);
    lurai.console.at_wait(screen_is(banner_and_menu)).keys(escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_TRUE(lurai.drives.snapshot('C').empty());
}

TEST(MainMenu, KeysTypedBeforeTheMenuAsksAreDiscarded) {
    LuraiRun lurai;
    // Were this b accepted, NAME.DAT being missing would add the missing-file lines below the menu
    // and the next check would fail.
    lurai.console.type_ahead("b");
    lurai.console.at_wait(screen_is(banner_and_menu)).keys(escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_TRUE(lurai.drives.snapshot('C').empty());
}

TEST(MainMenu, MissingNameDatLeadsThroughOptionsAToDAndBackToTheMenu) {
    LuraiRun lurai;
    HeadlessConsole& console = lurai.console;
    // B alone would show the printer screen; without NAME.DAT it starts the whole pass at option A
    // instead.
    console.keys("b");
    console.at_wait(screen_is(with_lines(
        banner_and_menu,
        with_lines(missing_file_lines, {"Hit any key to proceed through these options."}))));
    console.keys("x");
    console.at_wait(
        first_line_is("You will be asked to define the computer configuration you "
                      "will use with"));
    console.keys("b");
    console.at_wait(
        first_line_is("The LURA program with print submittal letters inserting a "
                      "personalized"));
    // Option A has made NAME.DAT by now but put no record in it: the settings from A and B are
    // held back until option D writes record 1.
    console.at_wait([&](const Screen&) {
        EXPECT_TRUE(lurai.drives.exists('C', "NAME.DAT"));
        EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"), "");
    });
    console.keys("a");
    console.at_wait(
        first_line_is("Enter the way you want your name to appear on the LURA "
                      "program's front screen."));
    console.keys("\r\r\r\r\r\r");
    console.at_wait(first_line_is("You have entered the following name and address data:"));
    console.keys("x");
    console.at_wait(
        first_line_is("Select the name you want used in the LURA program for the "
                      "items you write."));
    console.keys("a");
    console.at_wait(
        first_line_is("You can specify up to 7 publisher categories (e.g. feminist, "
                      "prestige.)"));
    console.keys(escape);
    console.at_wait(screen_is(main_menu_screen)).keys(escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_TRUE(console.script_done());
    // Five records of 40 bytes make 200: the settings and the four of name and address. ESC at the
    // categories left none to store, so there is no sixth record.
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT").size(), 5u * 40);
}

TEST(MainMenu, LowerCaseLettersChooseAndLaterMenusAreOnAClearedScreen) {
    struct Case {
        Text key;
        std::string first_line;
    };
    const Case cases[] = {
        {"a", "You will be asked to define the computer configuration you will use with"},
        {"b", "The LURA program with print submittal letters inserting a personalized"},
        {"c", "Enter the way you want your name to appear on the LURA program's front screen."},
        {"d", "Select the name you want used in the LURA program for the items you write."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        LuraiRun lurai;
        // With NAME.DAT in place a letter runs its own option alone; without it every case would
        // begin with the missing-file message.
        lurai.drives.write_file('C', "NAME.DAT", settings_record("BPA", 0, "N0000000"));
        // Each option's first screen, then its shortest way back to the menu.
        lurai.console.keys(c.key).at_wait(first_line_is(c.first_line));
        if (c.key == "a") lurai.console.keys("a");
        if (c.key == "b") lurai.console.keys("a");
        if (c.key == "c") lurai.console.keys("\r\r\r\r\r\rx");
        // The a picks the name for the items, and ESC accepts the empty category list.
        if (c.key == "d") lurai.console.keys("a" + escape);
        lurai.console.at_wait(screen_is(main_menu_screen)).keys(escape);

        EXPECT_EQ(lurai.run(), 0);
        EXPECT_TRUE(lurai.console.script_done());
    }
}

// E and F with NAME.DAT missing: the same chained run, which ends in the
// data-file initialization instead of coming back to the menu.
TEST(MainMenu, DataFilesAndFullInitializationWithoutNameDatRunTheWholePass) {
    for (const Text key : {"e", "F"}) {
        SCOPED_TRACE(key);
        LuraiRun lurai;
        // Choices E and F add two lines where A to D add one, so the screen has 14 + 5 + 2 = 21
        // lines.
        lurai.console.keys(key).at_wait(screen_is(with_lines(
            banner_and_menu,
            with_lines(missing_file_lines, {"You then will be able to initialize the data files.",
                                            "Hit any key to proceed through these options."}))));
        // The x passes the prompt, and the ESC that ends the answers belongs to the category
        // screen. No key is left for a main menu, so a run that came back to it would not end as
        // expected here.
        lurai.console.keys("x" + plain_answers_a_to_d);

        EXPECT_EQ(lurai.run(), 0);
        EXPECT_TRUE(lurai.console.script_done());
        // The answers b and a show up as B in byte 1 and A in byte 3, and the category count is 0.
        EXPECT_EQ(record_of(lurai.drives.read_file('C', "NAME.DAT"), 1),
                  settings_record("BPA", 0, "N0000000"));
    }
}

}  // namespace
}  // namespace lura::lurai_test
