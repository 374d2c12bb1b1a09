// Option D: the item name and the publisher categories editor, run alone on
// a prepared NAME.DAT.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "formats/settings_file.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/fault_points.h"
#include "tests/support/faulty_os.h"

namespace lura::lurai_test {
namespace {

using test::FaultyOs;

// Two blanks in the place where count_of puts a number. Read as an integer they would be 0x2020,
// or 8224, yet the tests that store them expect the program to start from a count of 0.
const Text no_count_stored = "  ";

// Builds record 1 as a run finds it: the item name code as the second letter, the count, the
// deletion flag, then one digit for each of the seven slots. The code starts as S, so a test that
// picks Poems sees P in its place once record 1 has been rewritten.
Text stored_settings(const Text& count, const Text& flag = "N") {
    return record("DSA" + count + flag + "0000000" + "remainder");
}

Text count_of(int n) { return encode_int16(static_cast<int16_t>(n)); }

// Record 6 with bytes 36-40 that option D would not write: they show
// whether the record was rewritten.
Text untouched_category_record(const std::vector<Text>& names) {
    // Seven names of five bytes take up bytes 1-35, so the filler sits right behind the last slot
    // and changes no name. A test that expects ZZZZZ afterwards asserts that record 6 was not
    // written; one that expects a plain category_record asserts that it was.
    return left_part(category_record(names), 35) + "ZZZZZ";
}

const Text records_2_to_5 =
    record("Jane") + record("Jane Q. Poet") + record("12 Elm St") + record("Springfield");

// NAME.DAT with records 2 to 5 as option C left them.
Text name_dat_of(const Text& record_1, const Text& from_record_6 = "") {
    // With from_record_6 left empty the file ends after record 5, which is how a missing category
    // record is set up. The argument may also carry more than one record, as the test with a
    // record 7 does.
    return record_1 + records_2_to_5 + from_record_6;
}

// Option D alone on a prepared NAME.DAT, back to the main menu and ESC.
struct CategoriesRun : LuraiRun {
    // The file has to be in place before the run starts, since the program loads its settings from
    // it. The keys are scripted afterwards by each test.
    explicit CategoriesRun(const Text& record_1, const Text& from_record_6 = "") {
        drives.write_file('C', "NAME.DAT", name_dat_of(record_1, from_record_6));
    }
    // The d is the main menu's option; item_key answers the item name screen, which leads straight
    // on to the categories menu. No key can be left out: item_key always changes or confirms the
    // code in record 1.
    void open_editor(const Text& item_key) { console.keys("d" + item_key); }
    // The keys must end on the categories menu, because the first ESC is meant to leave the
    // editor. A test that stops on a "Hit any key" screen therefore passes "x" first. Waiting for
    // the main menu before the second ESC proves that the first one really left the editor.
    void then_leave(const Text& keys) {
        console.keys(keys + escape);
        console.at_wait(screen_is(main_menu_screen)).keys(escape);
    }
    void editor_keys(const Text& item_key, const Text& keys) {
        open_editor(item_key);
        then_leave(keys);
    }
    // Runs the script and picks up the file as the run left it. Call it before looking at
    // name_dat, which is empty until then. The script_done check catches a program that ended
    // early with keys or awaited screens left over, which the exit status alone would not show.
    int run_checked() {
        int status = run();
        EXPECT_TRUE(console.script_done());
        name_dat = drives.read_file('C', "NAME.DAT");
        return status;
    }
    Text name_dat;
};

const std::vector<std::string> categories_menu = {
    "You can specify up to 7 publisher categories (e.g. feminist, prestige.)",
    "Anything you want!  You can then assign any number of these (0 to 7) to the",
    "publishers you put in your LURA database.  The LURA program will allow you to",
    "query on these categories.",
    "",
    "CAUTION!  If you change a category, the new name will be applied to all items",
    "in the LURA publisher database with the older category.  If you delete a",
    "category, the LURA program will automatically delete the associated data in",
    "the LURA publisher file the next time LURA is run.",
    "",
    "OPTIONS",
    "",
    "    A --- Add Publisher Category",
    "    B --- Change Publisher Category",
    "    C --- Delete Publisher Category",
    "    D --- Display Publisher Categories",
    "ESC key - Publisher Categories OK",
    "",
    "Input letter of option",
};

// Expected display screen for names already in display order; nothing is sorted here. For an empty
// list the callers pass the single line "None".
std::vector<std::string> category_list(std::vector<std::string> names) {
    std::vector<std::string> lines = {"LIST OF PUBLISHER CATEGORIES", ""};
    lines.insert(lines.end(), names.begin(), names.end());
    lines.insert(lines.end(), {"", "Hit any key to continue."});
    return lines;
}

TEST(ItemNameSelection, EveryKeyChoosesAndLeavingStoresTheCode) {
    struct Case {
        Text key;
        Text code;
    };
    // Letters work in either case, and a key that is not A or B, ESC included, chooses
    // Manuscripts. ESC is thus no way to keep the stored S: the last case expects M.
    const Case cases[] = {{"a", "P"}, {"B", "S"}, {"c", "M"},
                          {"z", "M"}, {"7", "M"}, {escape, "M"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CategoriesRun lurai(stored_settings(count_of(0)));
        lurai.console.keys("d").at_wait(screen_is({
            "Select the name you want used in the LURA program for the items you write.",
            "Your choices are:",
            "    A --- Poems",
            "    B --- Stories",
            "    C --- Manuscripts",
            "",
            "Enter letter of choice.",
        }));
        lurai.console.keys(c.key).at_wait(screen_is(categories_menu));
        lurai.console.keys(escape).at_wait(screen_is(main_menu_screen)).keys(escape);

        EXPECT_EQ(lurai.run_checked(), 0);
        // With no categories and no change, leaving rewrites record 1 and adds no record 6, so the
        // expected file still ends after record 5.
        EXPECT_EQ(lurai.name_dat, name_dat_of(settings_record("D" + c.code + "A", 0, "N0000000")));
    }
}

TEST(ItemNameSelection, ArrowKeyChoosesManuscripts) {
    CategoriesRun lurai(stored_settings(count_of(0)));
    // The extended key makes the choice by itself. Of the two ESCs that follow, the first leaves
    // the categories menu and the second the main menu.
    lurai.console.keys("d").extended(72).keys(escape + escape);
    EXPECT_EQ(lurai.run_checked(), 0);
    EXPECT_EQ(lurai.name_dat, name_dat_of(settings_record("DMA", 0, "N0000000")));
}

TEST(PublisherCategories, CapitalsSortBeforeSmallLetters) {
    CategoriesRun lurai(stored_settings(no_count_stored));
    HeadlessConsole& console = lurai.console;
    console
        .keys(
            "d"
            "a"
            "a")
        .at_wait(screen_is({
            "Enter the publisher category you want to add (up to 5 characters).",
            "Your input is:",
        }));
    console.keys(
        "prest\r"
        "a"
        "Fem\r"
        "a"
        "arts\r"
        "d");
    // By byte value F is 70, a is 97 and p is 112, so Fem comes before arts although a sort that
    // ignored case would put arts first.
    console.at_wait(screen_is(category_list({"Fem", "arts", "prest"})));
    console
        .keys(
            "x"
            "b")
        .at_wait(screen_is({
            "OPTIONS FOR CHANGING PUBLISHER CATEGORIES",
            "",
            "    A --- Fem",
            "    B --- arts",
            "    C --- prest",
            "ESC Key - None",
            "",
            "Enter letter of publisher category you want to change.",
        }));
    // The first ESC only drops the selection and returns to the categories menu; it takes another
    // to leave the editor.
    console.keys(escape).at_wait(screen_is(categories_menu));
    console.keys(escape).at_wait(screen_is(main_menu_screen)).keys(escape);

    EXPECT_EQ(lurai.run_checked(), 0);
    // Record 6 keeps the names in the order they were added, slots 1 to 3. Sorting affects what is
    // shown and which letter is offered, not where a name is stored.
    EXPECT_EQ(lurai.name_dat, name_dat_of(settings_record("DPA", 3, "N0000000"),
                                          category_record({"prest", "Fem", "arts"})));
}

// The display shows the slots in the order of their names' bytes, equal
// names in slot order.
TEST(PublisherCategories, SortedViewOrdersByTheBytesOfTheNames) {
    // The slot lists cover reversed and sorted input, gaps, repeats and a lone name far from slot
    // 1. The byte 0x82 is 130 unsigned but negative as a signed char, so it tells the two ways of
    // comparing apart: it belongs after "zz", not in front.
    const std::vector<std::vector<Text>> cases = {
        {"g", "f", "e", "d", "c", "b", "a"},
        {"a", "b", "c", "d", "e", "f", "g"},
        {"zz", "", "Fem", "arts", "", "\x82", "Arts"},
        {"ab!", "ab", "a b", "ab", "9", "AB", "ab"},
        {"", "", "", "", "", "one", ""},
        {"x", "", "", "", "", "", "w"},
    };
    for (const std::vector<Text>& slots : cases) {
        std::vector<Text> named;
        for (const Text& name : slots) {
            // Empty slots are neither displayed nor counted. In the fifth list the count is 1
            // while the name sits in slot 6, so a program that looked only at the first count
            // slots would miss it.
            if (!name.empty()) named.push_back(name);
        }
        SCOPED_TRACE(testing::PrintToString(named));
        std::vector<Text> sorted = named;
        // The sort is stable to match the rule of slot order for equal names. Equal names look
        // alike on this screen, so the deletion test below is the one that can tell which slot
        // came first.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Text& a, const Text& b) {
            return fixed_text(a, 5) < fixed_text(b, 5);
        });
        CategoriesRun lurai(stored_settings(count_of(static_cast<int>(named.size()))),
                            untouched_category_record(slots));
        lurai.console
            .keys(
                "d"
                "a"
                "d")
            .at_wait(
                screen_is(category_list(std::vector<std::string>(sorted.begin(), sorted.end()))));
        lurai.then_leave("x");

        EXPECT_EQ(lurai.run_checked(), 0);
    }
}

// Equal names are offered in slot order: B is the one in slot 2.
TEST(PublisherCategories, DeletingEmptiesTheSlotAndMarksIt) {
    // Sorted, the slots read 4, 2, 5, 7, 1, so the letters A to E do not follow the slot numbers
    // and the program has to map the chosen letter back to its slot.
    const std::vector<Text> slots = {"zz", "arts", "", "Fem", "arts", "", "b"};
    CategoriesRun lurai(stored_settings(count_of(5)), untouched_category_record(slots));
    lurai.console
        .keys(
            "d"
            "a"
            "c")
        .at_wait(screen_is({
            "OPTIONS FOR DELETING PUBLISHER CATEGORIES",
            "",
            "    A --- Fem",
            "    B --- arts",
            "    C --- arts",
            "    D --- b",
            "    E --- zz",
            "ESC Key - None",
            "",
            "Enter letter of publisher category you want to delete.",
        }));
    lurai.console.keys("b").at_wait(screen_is(categories_menu));
    lurai.console.keys("d").at_wait(screen_is(category_list({"Fem", "arts", "b", "zz"})));
    lurai.then_leave("x");

    EXPECT_EQ(lurai.run_checked(), 0);
    // Letter B empties slot 2: the count falls from 5 to 4, the flag turns from N to Y and the
    // second digit becomes 1. The later names do not move up, so the other arts stays in slot 5.
    EXPECT_EQ(lurai.name_dat, name_dat_of(settings_record("DPA", 4, "Y0100000"),
                                          category_record({"zz", "", "", "Fem", "arts", "", "b"})));
}

TEST(PublisherCategories, SelectionIgnoresKeysBeyondTheOfferedLetters) {
    // Two names offer the letters A and B. The first b opens the change list; c, the first letter
    // past the end, then 5, Enter and an extended key must all leave the list open, so that the
    // last b still picks "two".
    CategoriesRun lurai(stored_settings(count_of(2)), untouched_category_record({"one", "two"}));
    lurai.console
        .keys(
            "d"
            "a"
            "b"
            "c"
            "5"
            "\r")
        .extended(80)
        .keys("b");
    lurai.console.at_wait(screen_is({
        "Enter the changed publisher category (up to 5 characters).",
        "Your input is:",
    }));
    lurai.then_leave("Three\r");

    EXPECT_EQ(lurai.run_checked(), 0);
    // A change overwrites the name in its own slot. The count stays at 2 and neither the flag nor
    // a slot digit is set, unlike a deletion.
    EXPECT_EQ(lurai.name_dat, name_dat_of(settings_record("DPA", 2, "N0000000"),
                                          category_record({"one", "Three"})));
}

TEST(PublisherCategories, EscOnTheSelectionScreenChangesNothing) {
    const Text categories = untouched_category_record({"one", "two"});
    for (const Text action : {"b", "c"}) {
        SCOPED_TRACE(action);
        CategoriesRun lurai(stored_settings(count_of(2)), categories);
        lurai.editor_keys("a", action + escape);

        EXPECT_EQ(lurai.run_checked(), 0);
        // Record 1 is written all the same, as its code goes from S to P, while the filler in
        // record 6 has to survive.
        EXPECT_EQ(lurai.name_dat, name_dat_of(settings_record("DPA", 2, "N0000000"), categories));
    }
}

TEST(PublisherCategories, AdditionsFillTheLowestEmptySlotUpToSeven) {
    CategoriesRun lurai(stored_settings(count_of(1)), category_record({"one"}));
    lurai.console.keys(
        "d"
        "a");
    // Six additions to the one stored name fill all seven slots. The next "a" must then show the
    // message at once instead of asking for a name.
    for (const Text name : {"two", "three", "four", "five", "six", "seven"}) {
        lurai.console.keys("a" + name + enter);
    }
    lurai.console.keys("a").at_wait(screen_is({
        "You already have the maximum nunber of Publisher Categories (7).",
        "",
        "Hit any key to continue.",
    }));
    // Delete "five" (slot 5, offered as A), then add again.
    lurai.console.keys(
        "x"
        "c"
        "a"
        "a"
        "new\r"
        "d");
    // The letter A meant "five" because it sorts first among the seven. "new" takes the slot it
    // left but is displayed by its own place in the order.
    lurai.console.at_wait(
        screen_is(category_list({"four", "new", "one", "seven", "six", "three", "two"})));
    lurai.then_leave("x");

    EXPECT_EQ(lurai.run_checked(), 0);
    // "new" lands in slot 5, the only free one, and the count is back at 7. The fifth digit stays
    // 1: refilling a slot does not take back the mark of its deletion.
    EXPECT_EQ(lurai.name_dat,
              name_dat_of(settings_record("DPA", 7, "Y0000100"),
                          category_record({"one", "two", "three", "four", "new", "six", "seven"})));
}

TEST(PublisherCategories, NamesAreStoredAsTypedCutToFive) {
    CategoriesRun lurai(stored_settings(count_of(0)));
    lurai.editor_keys("a",
                      "a"
                      "feminist\r"
                      "a"
                      "  Pre st\r");

    EXPECT_EQ(lurai.run_checked(), 0);
    // "feminist" is cut to "femin". Leading blanks go before the cut is made: "  Pre st" gives
    // "Pre s", whereas cutting first would have left just "Pre". Case and inner blanks are kept.
    EXPECT_EQ(record_of(lurai.name_dat, 6), category_record({"femin", "Pre s"}));
}

TEST(PublisherCategories, NoCategoriesScreens) {
    // The count decides whether record 6 matters: with none stored, the names "not" and "read"
    // must not turn up in the list.
    CategoriesRun lurai(stored_settings(no_count_stored), category_record({"not", "read"}));
    lurai.console
        .keys(
            "d"
            "a"
            "d")
        .at_wait(screen_is(category_list({"None"})));
    for (const std::string action : {"change.", "delete."}) {
        // The x dismisses the screen still open from the step before, first the display and then
        // the message for changing. The last message is dismissed by the x given to then_leave.
        lurai.console.keys(action == "change." ? "xb" : "xc")
            .at_wait(
                screen_is({"", "There are no publisher categories in the database to " + action, "",
                           "Hit any key to continue."}));
    }
    lurai.then_leave("x");

    EXPECT_EQ(lurai.run_checked(), 0);
    // The two names are still in record 6, which a rewrite from the empty list would have blanked.
    EXPECT_EQ(lurai.name_dat,
              name_dat_of(settings_record("DPA", 0, "N0000000"), category_record({"not", "read"})));
}

// Which exits write record 6: a change in this run or the deletion flag.
TEST(PublisherCategories, LeavingWritesRecord6OnlyAfterAChangeOrADeletion) {
    const std::vector<Text> slots = {"one", "two"};
    struct Case {
        const char* what;
        Text flag;
        Text keys;
        Text record_1;
        Text record_6;
    };
    // Each case starts with two names and the filler in record 6. The last two show that the count
    // does not follow the number of names: Enter on an empty addition makes it 3 with two names
    // stored, and changing "one" to nothing leaves it at 2 with one name, without a deletion mark.
    const Case cases[] = {
        {"no change", "N", "", settings_record("DPA", 2, "N0000000"),
         untouched_category_record(slots)},
        {"deletion flag stored", "Y", "", settings_record("DPA", 2, "Y0000000"),
         category_record(slots)},
        {"display only", "N", "dx", settings_record("DPA", 2, "N0000000"),
         untouched_category_record(slots)},
        {"an added empty name raises the count", "N", "a\r", settings_record("DPA", 3, "N0000000"),
         category_record(slots)},
        {"changed to empty keeps the count", "N", "ba\r", settings_record("DPA", 2, "N0000000"),
         category_record({"", "two"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CategoriesRun lurai(stored_settings(count_of(2), c.flag), untouched_category_record(slots));
        lurai.editor_keys("a", c.keys);

        EXPECT_EQ(lurai.run_checked(), 0);
        EXPECT_EQ(lurai.name_dat, name_dat_of(c.record_1, c.record_6));
    }
}

// Once the list was changed, every later exit in the run rewrites record 6.
TEST(PublisherCategories, ChangedMarkHoldsForTheRestOfTheRun) {
    CategoriesRun lurai(stored_settings(count_of(2)), category_record({"one", "two"}));
    lurai.open_editor("a");
    lurai.console.keys(
        "a"
        "three\r" +
        escape);
    // Runs while the program waits at the main menu between two visits to the editor. The first
    // check shows that leaving the editor writes the file at once, not at the end of the run; the
    // write then plants the filler for the second visit to overwrite.
    lurai.console.at_wait([&](const Screen&) {
        Text name_dat = lurai.drives.read_file('C', "NAME.DAT");
        EXPECT_EQ(name_dat, name_dat_of(settings_record("DPA", 3, "N0000000"),
                                        category_record({"one", "two", "three"})));
        // Bytes 36-40 that only a rewrite of record 6 puts back to spaces.
        lurai.drives.write_file('C', "NAME.DAT",
                                name_dat_of(settings_record("DPA", 3, "N0000000"),
                                            untouched_category_record({"one", "two", "three"})));
    });
    // The second visit picks Stories and touches no category. The names are the same either way,
    // so the filler turning into spaces is the sole trace that record 6 was written again.
    lurai.editor_keys("b", "");

    EXPECT_EQ(lurai.run_checked(), 0);
    EXPECT_EQ(lurai.name_dat, name_dat_of(settings_record("DSA", 3, "N0000000"),
                                          category_record({"one", "two", "three"})));
}

// A NAME.DAT that never got a category record, as a chained run that
// defined no category leaves it: an empty list, not seven NUL names.
TEST(PublisherCategories, MissingCategoryRecordIsAnEmptyList) {
    struct Case {
        int stored_count;
        Text written;
    };
    // Without a stored count there is nothing to correct and no record 6 is created. A stored 3
    // with no record behind it becomes 0, and leaving then adds a blank record 6.
    const Case cases[] = {
        {0, name_dat_of(settings_record("DPA", 0, "N0000000"))},
        // The count is corrected, which counts as a change.
        {3, name_dat_of(settings_record("DPA", 0, "N0000000"), category_record({}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored_count);
        CategoriesRun lurai(stored_settings(count_of(c.stored_count)));
        lurai.console
            .keys(
                "d"
                "a"
                "d")
            .at_wait(screen_is(category_list({"None"})));
        lurai.then_leave("x");

        EXPECT_EQ(lurai.run_checked(), 0);
        EXPECT_EQ(lurai.name_dat, c.written);
    }
}

// Records after 6 are never read or changed.
TEST(PublisherCategories, RecordsAfter6AreLeftAlone) {
    const Text record_7 = record("the main program's own");
    // The stored Y must come through with all digits at 0, as nothing is deleted here. The
    // addition makes the program rewrite record 6 in the middle of the file, so cutting the file
    // off there or writing past the record would show in record 7.
    CategoriesRun lurai(stored_settings(count_of(1), "Y"), category_record({"one"}) + record_7);
    lurai.editor_keys("a",
                      "a"
                      "two\r");

    EXPECT_EQ(lurai.run_checked(), 0);
    EXPECT_EQ(lurai.name_dat, name_dat_of(settings_record("DPA", 2, "Y0000000"),
                                          category_record({"one", "two"}) + record_7));
}

// Where record n of NAME.DAT starts.
off_t name_dat_record(int n) { return test::record_offset(n, SettingsFile::record_length); }

// What was written before the failure stays; nothing after it is tried.
TEST(PublisherCategories, FailedWriteOnLeavingEndsOnTheWriteFailureScreen) {
    const Text stored = name_dat_of(stored_settings(count_of(1)), category_record({"one"}));
    // The closing ESC leaves the editor, which is when the records are written. The rehearsal
    // needs one more ESC for the main menu; the failing run never gets back there.
    const Text keys =
        "da"
        "atwo\r" +
        escape;
    struct Case {
        const char* what;
        int failing_record;  // the record whose write fails
        Text written;
    };
    // Record 1 is written before record 6. If its write fails, the file is unchanged; if the write
    // of record 6 fails, the new count of 2 is already stored while the record still holds just
    // "one".
    const Case cases[] = {
        {"record 1", 1, stored},
        {"record 6", 6,
         name_dat_of(settings_record("DPA", 2, "N0000000"), category_record({"one"}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int failing_operation = 0;
        {
            // The rehearsal has the same file and the same keys as the real run, so the operation
            // number found in its log points to the same write there. No fault is armed, and the
            // wrapper merely records.
            CategoriesRun rehearsal(stored_settings(count_of(1)), category_record({"one"}));
            FaultyOs counting(rehearsal.os);
            rehearsal.console.keys(keys + escape);
            ASSERT_EQ(rehearsal.run_on(counting), 0);
            failing_operation =
                test::write_holding(counting.log(), "NAME.DAT", name_dat_record(c.failing_record));
            // A result of 0 means that no write held the record. Operations are numbered from 1,
            // so arming 0 would fail nothing and the run below would test nothing.
            ASSERT_GT(failing_operation, 0) << counting.log_text();
        }
        CategoriesRun lurai(stored_settings(count_of(1)), category_record({"one"}));
        FaultyOs os(lurai.os);
        os.fail_at(failing_operation, ENOSPC);
        lurai.console.keys(keys).at_wait(screen_is(write_failure_screen));
        lurai.console.keys("x");

        EXPECT_EQ(lurai.run_on(os), 1);
        EXPECT_TRUE(os.hit());
        EXPECT_TRUE(lurai.console.script_done());
        EXPECT_EQ(lurai.final_screen, screen_of({}));
        EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"), c.written);
    }
}

// The load trap: no message, an empty list, and record 6 left as it was.
TEST(PublisherCategories, FailedReadOfTheCategoryRecordStartsWithAnEmptyList) {
    const Text categories = untouched_category_record({"one"});
    int record_6_read = 0;
    {
        CategoriesRun rehearsal(stored_settings(count_of(1)), categories);
        FaultyOs counting(rehearsal.os);
        rehearsal.editor_keys("a", "");
        ASSERT_EQ(rehearsal.run_on(counting), 0);
        // As in the write test, the log of a clean run gives the number of the read that takes in
        // the start of record 6.
        record_6_read = test::read_holding(counting.log(), "NAME.DAT", name_dat_record(6));
        ASSERT_GT(record_6_read, 0) << counting.log_text();
    }
    CategoriesRun lurai(stored_settings(count_of(1)), categories);
    FaultyOs os(lurai.os);
    os.fail_at(record_6_read, EIO);
    lurai.console.keys("d").keys("a").at_wait(screen_is(categories_menu));
    lurai.console.keys("d").at_wait(screen_is(category_list({"None"})));
    lurai.then_leave("x");

    EXPECT_EQ(lurai.run_on(os), 0);
    EXPECT_TRUE(os.hit());
    EXPECT_TRUE(lurai.console.script_done());
    // The count drops to 0 in record 1 while record 6 keeps "one" and its filler. Unlike the
    // missing record with a stored count of 3, a failed read does not count as a change, so the
    // names on disk are not overwritten with blanks.
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"),
              name_dat_of(settings_record("DPA", 0, "N0000000"), categories));
}

}  // namespace
}  // namespace lura::lurai_test
