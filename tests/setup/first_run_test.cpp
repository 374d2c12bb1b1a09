// Chained runs through options A to D: the first run without NAME.DAT, and
// the full initialization, which reads nothing that is stored.
#include <gtest/gtest.h>

#include "tests/setup/lurai_run.h"

namespace lura::lurai_test {
namespace {

TEST(FirstRun, TypedAnswersMakeNameDat) {
    LuraiRun lurai;
    HeadlessConsole& console = lurai.console;
    console.keys(
        "b"
        "x");
    console.keys("c");  // two floppy drives of 360k
    console.keys("b");  // quotes and italics
    console.keys(
        "Jane\r"
        "Jane Q. Poet\r"
        "12 Elm St\r"
        "Springfield\r"
        "il\r"
        "62701-1234\r");
    console.at_wait(screen_is({
        "You have entered the following name and address data:",
        "",
        "Poet Name: Jane",
        "Signature: Jane Q. Poet",
        "Address:",
        "    Street: 12 Elm St",
        "    City/State/ZIP: Springfield/IL/62701-1234",
        "",
        "Hit any key to continue.",
    }));
    console.keys(
        "x"
        "b");  // stories
    // A chained run has read no category count: the list starts empty.
    console.keys("d").at_wait([](const Screen& screen) {
        EXPECT_EQ(screen_lines(screen)[2], "None") << screen_dump(screen);
    });
    console.keys(
        "x"
        "a"
        "Fem\r"
        "a"
        "prest\r" +
        escape);
    console.at_wait(screen_is(main_menu_screen)).keys(escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_TRUE(console.script_done());
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"),
              settings_record("CSB", 2, "N0000000") +
                  record(fixed_text("Jane", 30) + encode_int16(37)) + record("Jane Q. Poet") +
                  record("12 Elm St") + fixed_text("Springfield", 28) + "IL" + "62701-1234" +
                  category_record({"Fem", "prest"}));
}

// F with NAME.DAT present: nothing stored is offered or carried over, not
// even the deletion flag; record 6 is not touched without a change.
TEST(FirstRun, FullInitializationReadsNoStoredSettings) {
    LuraiRun lurai;
    const Text stored_categories = left_part(category_record({"arts", "Fem"}), 35) + "ZZZZZ";
    lurai.drives.write_file('C', "NAME.DAT",
                            settings_record("DSA", 2, "Y0100000", "remainder") + record("Jane") +
                                record("Jane Q. Poet") + record("12 Elm St") +
                                record("Springfield") + stored_categories);
    lurai.console
        .keys(
            "f"
            "b"
            "a")
        .at_wait(screen_is({
            "Enter the way you want your name to appear on the LURA program's front screen.",
            "First names look great!  You can type up to 30 letters.",
            "Your input is:",
        }));
    lurai.console
        .keys(
            "\r\r\r\r\r\r"
            "x"
            "a"
            "d")
        .at_wait([](const Screen& screen) {
            EXPECT_EQ(screen_lines(screen)[2], "None") << screen_dump(screen);
        });
    // The data-file initialization follows and ends the program.
    lurai.console.keys("x" + escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_TRUE(lurai.console.script_done());
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"),
              settings_record("BPA", 0, "N0000000") +
                  record(fixed_text("Welcome", 30) + encode_int16(36)) + record("") + record("") +
                  record("") + stored_categories);
}

}  // namespace
}  // namespace lura::lurai_test
