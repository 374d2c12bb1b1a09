// NAME.DAT reaches the disk at the end of every option that writes it, under
// the write-failure screen: a write error that only the sync reports ends the
// program there, and a power cut after the option keeps what it wrote.
#include <errno.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/setup/lurai_run.h"
#include "tests/support/faulty_os.h"

namespace lura::lurai_test {
namespace {

using test::FaultyOs;

const Text stored_name_dat =
    settings_record("APD", 2, "N0000000") + record(fixed_text("Jane", 30) + encode_int16(37)) +
    record("Jane Q. Poet") + record("12 Elm St") + fixed_text("Springfield", 28) + "IL" +
    fixed_text("62701", 10) + category_record({"Fem", "arts"});

struct Case {
    const char* what;
    bool stored;  // NAME.DAT there before the run
    Text keys;    // the whole run, back to the main menu and out
    int options_writing;
};

const std::vector<Case> cases = {
    {"option A alone", true, "ab" + escape, 1},
    {"option B alone", true, "bc" + escape, 1},
    {"option C alone", true, "c\r\r\r\r\r\rx" + escape, 1},
    {"option D alone", true, "da" + escape + escape, 1},
    // Option C writes records 2 to 5, option D records 1 and 6.
    {"a chained run", false, "bxba\r\r\r\r\r\rxa" + escape + escape, 2},
};

struct Operations {
    std::vector<int> writes;  // pwrite of NAME.DAT
    std::vector<int> syncs;   // fsync of NAME.DAT
};

Operations name_dat_operations(const FaultyOs& os) {
    Operations operations;
    for (const FaultyOs::Operation& operation : os.log()) {
        if (!operation.path.ends_with("/NAME.DAT")) continue;
        if (operation.kind == "pwrite") operations.writes.push_back(operation.number);
        if (operation.kind == "fsync") operations.syncs.push_back(operation.number);
    }
    return operations;
}

TEST(NameDatSync, EveryOptionThatWritesNameDatSyncsItWhenItsWritingIsDone) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LuraiRun lurai;
        FaultyOs counting(lurai.os);
        if (c.stored) lurai.drives.write_file('C', "NAME.DAT", stored_name_dat);
        lurai.console.keys(c.keys);
        ASSERT_EQ(lurai.run_on(counting), 0);
        EXPECT_TRUE(lurai.console.script_done());
        Operations operations = name_dat_operations(counting);
        ASSERT_FALSE(operations.writes.empty()) << counting.log_text();
        EXPECT_EQ(operations.syncs.size(), static_cast<size_t>(c.options_writing))
            << counting.log_text();
        ASSERT_FALSE(operations.syncs.empty());
        EXPECT_GT(operations.syncs.back(), operations.writes.back()) << counting.log_text();
    }
}

// The program ends on the write-failure screen: status 1 and the screen
// cleared by the program end (the fatal error report would leave its text).
TEST(NameDatSync, AWriteErrorThatOnlyTheSyncReportsEndsOnTheWriteFailureScreen) {
    for (const Case& c : cases) {
        std::vector<int> syncs;
        {
            LuraiRun rehearsal;
            FaultyOs counting(rehearsal.os);
            if (c.stored) rehearsal.drives.write_file('C', "NAME.DAT", stored_name_dat);
            rehearsal.console.keys(c.keys);
            ASSERT_EQ(rehearsal.run_on(counting), 0);
            syncs = name_dat_operations(counting).syncs;
        }
        ASSERT_EQ(syncs.size(), static_cast<size_t>(c.options_writing)) << c.what;
        for (size_t nth = 0; nth < syncs.size(); ++nth) {
            SCOPED_TRACE(std::string(c.what) + ", sync " + std::to_string(nth + 1));
            LuraiRun lurai;
            FaultyOs failing(lurai.os);
            failing.fail_at(syncs[nth], EIO);
            if (c.stored) lurai.drives.write_file('C', "NAME.DAT", stored_name_dat);
            lurai.console.keys(c.keys);
            EXPECT_EQ(lurai.run_on(failing), 1);
            EXPECT_TRUE(failing.hit());
            EXPECT_EQ(lurai.final_screen, screen_of({}));
        }
    }
}

}  // namespace
}  // namespace lura::lurai_test
