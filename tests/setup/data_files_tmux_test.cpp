// The real LURAI in a terminal: a full initialization in an empty directory,
// from the first key to the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fresh_data_set.h"
#include "system.h"
#include "test_system.h"
#include "tmux_session.h"

namespace lura {
namespace {

using namespace fresh_data_set;

Text today_text() {
    Date today = SystemClock().today();
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", today.month, today.day, today.year);
    return text;
}

TEST(DataFilesInATerminal, FullInitializationInAnEmptyDirectory) {
    testing::TempDrives drives("C");
    Text date_before = today_text();
    // The shell reports the exit status on the screen: tmux 3.3a now and
    // then marks a pane dead without ever taking its status.
    test::TmuxSession session(std::string(LURA_BIN_DIR) + "/lurai; echo LURAI-STATUS=$?",
                              {.working_directory = drives.root('C').string()});

    // Each key only once its screen is up: every single-key choice throws
    // away the keys typed before it asks.
    struct Step {
        const char* screen_shows;
        const char* key;  // a tmux key name, or text typed as is
        bool named = false;
    };
    const std::vector<Step> steps = {
        {"Enter letter of choice.", "F"},
        {"Hit any key to proceed through these options.", "x"},
        {"Type the letter defining your configuration", "B"},
        {"combination that works with your printer.", "A"},
        {"First names look great!", "Enter", true},
        {"program generates.  You can type up to 30 letters.", "Enter", true},
        {"First your street address.", "Enter", true},
        {"Now enter your city.", "Enter", true},
        {"Now enter the 2 letter abbreviation of your state.", "Enter", true},
        {"Enter your ZIP code.", "Enter", true},
        {"You have entered the following name and address data:", "x"},
        {"items you write.", "A"},
        {"ESC key - Publisher Categories OK", "Escape", true},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(session.wait_for(step.screen_shows)) << step.screen_shows;
        if (step.named) {
            session.send_key(step.key);
        } else {
            session.send_text(step.key);
        }
    }
    ASSERT_TRUE(session.wait_for("LURAI-STATUS="));
    std::vector<std::string> expected(25);
    expected[0] = "LURAI-STATUS=0";
    EXPECT_EQ(session.lines(), expected) << "a cleared screen at the end, status 0";

    Text date_after = today_text();
    ASSERT_EQ(date_before, date_after) << "the run passed midnight";
    EXPECT_TRUE(drives.exists('C', "NAME.DAT"));
    expect_fresh_data_set(drives, dates_of(date_after));
}

}  // namespace
}  // namespace lura
