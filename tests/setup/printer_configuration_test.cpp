// Option B alone: only byte 3 of record 1 changes.
#include <errno.h>
#include <gtest/gtest.h>

#include "tests/setup/lurai_run.h"
#include "tests/support/fault_points.h"
#include "tests/support/faulty_os.h"

namespace lura::lurai_test {
namespace {

using test::FaultyOs;

// Compared as a whole screen, so text of the main menu left below these 18 lines would fail the
// check too.
const std::vector<std::string> printer_screen = {
    "The LURA program with print submittal letters inserting a personalized",
    "paragraph you put in a special file.  You can BOLD the names of publications",
    "or enclose them in quotes.  In addition, your name and address at the top",
    "of the letter can be in italics.",
    "",
    "These features may not work with all printers in all modes.  Select a",
    "combination that works with your printer.  Choose option A first.",
    "",
    "If there are problems when LURA prints letters, rerun the LURAI program",
    "and try other options.",
    "",
    "Options",
    "    A --- Bold and Italics",
    "    B --- Quotes and Italics",
    "    C --- Bold and No Italics",
    "    D --- Quotes and No Italics",
    "",
    "Enter letter of choice.",
};

TEST(PrinterConfiguration, RewritesRecord1WithOnlyItsOwnByteChanged) {
    struct Case {
        const char* what;
        Text record_1;
        Text key;
        Text written;
    };
    // Three code bytes, a two-byte count and eight characters make 13 bytes; spaces fill the
    // record up to 40. Only the A in byte 3 belongs to option B.
    const Text stored = settings_record("DSA", 3, "N0100000");
    // Shows that the other bytes are carried over as they were read: 2 NULs, the new D and 37 NULs
    // are again 40 bytes, with no NUL turned into a space.
    const Text nul_record(40, '\0');
    const Case cases[] = {
        {"stored settings", stored, "c", settings_record("DSC", 3, "N0100000")},
        {"the same code", stored, "A", stored},
        {"a record of NUL bytes", nul_record, "d", Text(2, '\0') + "D" + Text(37, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LuraiRun lurai;
        // Six records behind record 1, one more than LURAI itself stores, so that cutting the file
        // short or rewriting its tail would be noticed.
        Text later_records = record("Jane") + record("Jane Q. Poet") + record("x") + record("y") +
                             category_record({"arts"}) + record("record 7");
        lurai.drives.write_file('C', "NAME.DAT", c.record_1 + later_records);
        lurai.console.keys("b").at_wait(screen_is(printer_screen));
        lurai.console.keys(c.key).at_wait(screen_is(main_menu_screen)).keys(escape);

        EXPECT_EQ(lurai.run(), 0);
        EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"), c.written + later_records);
    }
}

TEST(PrinterConfiguration, IgnoresEveryOtherKey) {
    LuraiRun lurai;
    lurai.drives.write_file('C', "NAME.DAT", settings_record("DSA", 3, "N0100000"));
    // ESC does not lead back to the menu from here, and e is the first letter past the last
    // choice, D.
    lurai.console.keys("b" + escape + "e\r").extended(80);
    // A key typed right after an ignored one is gone by the next wait.
    lurai.console.at_wait([&](const Screen& screen) {
        expect_screen(screen, printer_screen);
        lurai.console.type_ahead("c");
    });
    // The x is ignored like the keys before it. If the c typed ahead were kept, it would answer
    // before the b and byte 3 would become C instead of B.
    lurai.console.keys("xb").at_wait(screen_is(main_menu_screen)).keys(escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"), settings_record("DSB", 3, "N0100000"));
}

TEST(PrinterConfiguration, FailedWriteOfRecord1EndsTheProgram) {
    const Text stored = settings_record("DSA", 3, "N0100000");
    // Stays 0 unless the rehearsal finds the write that holds the first byte of NAME.DAT.
    int record_1_write = 0;
    {
        // A run without faults finds the number of the operation to fail. That number fits the
        // second run only because both start from the same file and press the same keys up to the
        // write.
        LuraiRun rehearsal;
        FaultyOs counting(rehearsal.os);
        rehearsal.drives.write_file('C', "NAME.DAT", stored);
        rehearsal.console.keys("bc" + escape);
        ASSERT_EQ(rehearsal.run_on(counting), 0);
        record_1_write = test::write_holding(counting.log(), "NAME.DAT", 0);
        ASSERT_GT(record_1_write, 0) << counting.log_text();
    }
    LuraiRun lurai;
    FaultyOs os(lurai.os);
    // Set before the run starts, so the write of record 1 is refused as if the disk were full.
    os.fail_at(record_1_write, ENOSPC);
    lurai.drives.write_file('C', "NAME.DAT", stored);
    lurai.console.keys("bc").at_wait(screen_is(write_failure_screen));
    // Any key leaves the failure screen. The script has no ESC for the menu, as the program ends
    // here instead of going back to it.
    lurai.console.keys("x");

    EXPECT_EQ(lurai.run_on(os), 1);
    EXPECT_TRUE(os.hit());
    EXPECT_TRUE(lurai.console.script_done());
    EXPECT_EQ(lurai.final_screen, screen_of({}));
    // The refused write has changed nothing: byte 3 is still A, not the C that was chosen.
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"), stored);
}

}  // namespace
}  // namespace lura::lurai_test
