#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "faulty_os.h"
#include "fresh_data_set.h"
#include "lurai.h"
#include "release6.h"
#include "test_system.h"

namespace lura {
namespace {

using testing::FaultyOs;
using testing::FixedClock;
using testing::TempDrives;
using namespace fresh_data_set;

constexpr char escape[] = "\x1b";

// Record 1 of NAME.DAT as option D leaves it, with the given configuration.
Text settings_record(const Text& configuration_code) {
    return configuration_code + "PA" + encode_int16(0) + "N" + "0000000" + spaces(27);
}

const std::vector<std::string> menu_screen = {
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

std::vector<std::string> screen_of(std::vector<std::string> lines) {
    lines.resize(Screen::rows);
    return lines;
}

const std::vector<std::string> caution_screen = screen_of({
    "                                 CAUTION",
    "You already have some LURA database files.  This program will now intializate",
    "these files.  In so doing, it eliminates any data you have already inserted",
    "in them.  Do you want to continue this program (Y or N)?",
});

const std::vector<std::string> blank_screen = screen_of({});

// A clock that gives the next of its dates at each reading, then stays on the
// last.
class AdvancingClock : public Clock {
  public:
    explicit AdvancingClock(std::vector<Date> dates) : dates_(std::move(dates)) {}
    Date today() override {
        Date date = dates_[std::min(readings_, dates_.size() - 1)];
        ++readings_;
        return date;
    }
    size_t readings() const { return readings_; }

  private:
    std::vector<Date> dates_;
    size_t readings_ = 0;
};

// Keeps the progress field, columns 18-20 of row 5, each time a progress
// line has just been printed (the cursor then stands below it).
class ProgressRecorder : public ConsoleBackend {
  public:
    explicit ProgressRecorder(HeadlessConsole& inner) : inner_(inner) {}
    void show(const Screen& screen) override {
        bool below_progress_line = screen.cursor_row() == 6 && screen.cursor_column() == 1 &&
                                   screen.row_text(5).substr(4, 12) == "% completed:";
        if (below_progress_line) {
            values.push_back(screen.row_text(5).substr(17, 3));
            lines.push_back(screen.row_text(5));
            if (screen.cursor_visible()) cursor_shown = true;
        }
        inner_.show(screen);
    }
    std::optional<Key> take_key(bool wait) override { return inner_.take_key(wait); }

    std::vector<std::string> values;
    std::vector<std::string> lines;
    bool cursor_shown = false;

  private:
    HeadlessConsole& inner_;
};

class DataFileInitialization : public ::testing::Test {
  protected:
    int run_lurai(ConsoleBackend& backend, Os& os, Clock& clock) {
        System sys("LURAI", backend, os, drives.drives('C'), clock);
        Lurai lurai(sys);
        return sys.run([&] { start_up(lurai); });
    }
    int run_lurai() { return run_lurai(console, os, clock); }

    void with_settings(const Text& configuration_code) {
        drives.write_file('C', "NAME.DAT", settings_record(configuration_code));
    }

    TempDrives drives{"C"};
    PosixOs os;
    HeadlessConsole console;
    FixedClock clock;
    const RunDates run_dates = dates_of("03-05-2027");
};

TEST_F(DataFileInitialization, FullInitializationInAnEmptyDirectory) {
    console.keys("F")
        .keys("x")  // the missing-file screen
        .keys("B")  // floppies of 720k or more
        .keys("A")  // bold and italics
        .keys("\r\r\r\r\r\r")
        .keys("x")      // every answer empty, then the summary
        .keys("A")      // poems
        .keys(escape);  // leaves the categories editor
    EXPECT_EQ(run_lurai(), 0);
    EXPECT_TRUE(console.script_done());
    EXPECT_EQ(screen_lines(*console.last_screen()), blank_screen);

    std::map<std::string, std::string> files = drives.snapshot('C');
    std::map<std::string, size_t> sizes;
    for (const auto& [name, bytes] : files) sizes[name] = bytes.size();
    EXPECT_EQ(sizes.count("NAME.DAT"), 1u);
    sizes.erase("NAME.DAT");
    EXPECT_EQ(sizes, (std::map<std::string, size_t>{{"POEM6.DAT", 184},
                                                    {"PUB.DAT", 126},
                                                    {"PUBAMP6.DAT", 38070},
                                                    {"REMIND.DAT", 138},
                                                    {"STAT.DAT", 196578}}));
    expect_fresh_data_set(drives, run_dates);
}

TEST_F(DataFileInitialization, DataDiskPromptOnThe360kConfigurationsBeforeAnythingElse) {
    std::vector<std::string> prompt_screen = menu_screen;
    prompt_screen.insert(prompt_screen.end(),
                         {"Replace the LURA PROGRAM disk with a blank, formatted disk.",
                          "This will be your LURA DATA disk.",
                          "When you have inserted the new DATA disk, hit any key to continue."});
    for (const char* code : {"A", "C"}) {
        SCOPED_TRACE(code);
        TempDrives here("C");
        here.write_file('C', "NAME.DAT", settings_record(code));
        HeadlessConsole keys;
        keys.keys("E")
            .at_wait([&](const Screen& screen) {
                EXPECT_EQ(screen_lines(screen), screen_of(prompt_screen));
                EXPECT_EQ(here.snapshot('C').size(), 1u) << "only NAME.DAT before the key";
            })
            .keys("x");
        System sys("LURAI", keys, os, here.drives('C'), clock);
        Lurai lurai(sys);
        EXPECT_EQ(sys.run([&] { start_up(lurai); }), 0);
        EXPECT_TRUE(keys.script_done());
        EXPECT_EQ(here.read_file('C', "STAT.DAT").size(), 196578u);
    }
}

TEST_F(DataFileInitialization, NoDataDiskPromptOnTheOtherConfigurations) {
    // Any wait after E would run out of scripted keys.
    for (const char* code : {"B", "D"}) {
        SCOPED_TRACE(code);
        TempDrives here("C");
        here.write_file('C', "NAME.DAT", settings_record(code));
        HeadlessConsole keys;
        keys.keys("E");
        System sys("LURAI", keys, os, here.drives('C'), clock);
        Lurai lurai(sys);
        EXPECT_EQ(sys.run([&] { start_up(lurai); }), 0);
        EXPECT_EQ(here.read_file('C', "POEM6.DAT").size(), 184u);
        EXPECT_EQ(here.read_file('C', "STAT.DAT").size(), 196578u);
    }
}

TEST_F(DataFileInitialization, CautionScreenWhenADataFileIsThereWhateverItsCase) {
    struct Case {
        const char* file;
        bool caution;
    };
    for (Case c : {Case{"poem6.dat", true}, Case{"PUB.DAT", true}, Case{"PubAmp6.Dat", true},
                   Case{"STATUS.DAT", true}, Case{"Remind.DAT", true}, Case{"STAT.DAT", false},
                   Case{"POEMS.DAT", false}}) {
        SCOPED_TRACE(c.file);
        TempDrives here("C");
        here.write_file('C', "NAME.DAT", settings_record("B"));
        here.write_file('C', c.file, "old");
        HeadlessConsole keys;
        bool caution_shown = false;
        keys.keys("E");
        if (c.caution) {
            keys.at_wait([&](const Screen& screen) {
                    caution_shown = true;
                    EXPECT_EQ(screen_lines(screen), caution_screen);
                })
                .keys("Y");
        }
        System sys("LURAI", keys, os, here.drives('C'), clock);
        Lurai lurai(sys);
        EXPECT_EQ(sys.run([&] { start_up(lurai); }), 0);
        EXPECT_EQ(caution_shown, c.caution);
        EXPECT_EQ(here.read_file('C', "STAT.DAT").size(), 196578u);
    }
}

TEST_F(DataFileInitialization, CautionBlinksBlackOnWhiteAndWaitsForYOrN) {
    with_settings("B");
    drives.write_file('C', "STATUS.DAT", "old");
    console.keys("E")
        .at_wait([](const Screen& screen) {
            for (int column = 34; column <= 40; ++column) {
                EXPECT_EQ(screen.cell(1, column).foreground, 16) << column;
                EXPECT_EQ(screen.cell(1, column).background, 7) << column;
            }
            EXPECT_EQ(screen.cell(1, 33).background, 0);
            EXPECT_EQ(screen.cell(2, 1).foreground, 7);
            EXPECT_EQ(screen.cell(2, 1).background, 0);
        })
        .keys("q")
        .keys(escape)
        .at_wait([](const Screen& screen) { EXPECT_EQ(screen_lines(screen), caution_screen); })
        .keys("y");
    EXPECT_EQ(run_lurai(), 0);
    EXPECT_TRUE(console.script_done());
    expect_fresh_data_set(drives, run_dates);
    EXPECT_EQ(drives.read_file('C', "STATUS.DAT"), "old");
}

TEST_F(DataFileInitialization, NOnTheCautionScreenLeavesEveryFileUntouched) {
    for (const char* answer : {"N", "n"}) {
        SCOPED_TRACE(answer);
        TempDrives here("C");
        here.write_file('C', "NAME.DAT", settings_record("B"));
        here.write_file('C', "POEM6.DAT", std::string(92 * 3, 'p'));
        here.write_file('C', "STAT.DAT", std::string(60, 's'));
        std::map<std::string, std::string> before = here.snapshot('C');
        HeadlessConsole keys;
        keys.keys("E").keys(answer);
        System sys("LURAI", keys, os, here.drives('C'), clock);
        Lurai lurai(sys);
        EXPECT_EQ(sys.run([&] { start_up(lurai); }), 0);
        EXPECT_EQ(screen_lines(*keys.last_screen()), blank_screen);
        EXPECT_EQ(here.snapshot('C'), before);
    }
}

TEST_F(DataFileInitialization, ExistingFilesAreRewrittenRecordByRecordAndNeverShortened) {
    with_settings("B");
    Text old_items;
    for (int record = 1; record <= 50; ++record) old_items += std::string(92, 'a' + record % 26);
    Text old_matrix = std::string(6 * 32763 + 100, 'x');
    drives.write_file('C', "poem6.dat", old_items);
    drives.write_file('C', "STAT.DAT", old_matrix);
    console.keys("E").keys("Y");
    EXPECT_EQ(run_lurai(), 0);

    std::map<std::string, std::string> files = drives.snapshot('C');
    ASSERT_EQ(files.count("poem6.dat"), 1u);
    EXPECT_EQ(files.count("POEM6.DAT"), 0u) << "the existing entry is the one rewritten";
    Text items = files["poem6.dat"];
    EXPECT_EQ(items.size(), old_items.size());
    EXPECT_EQ(items.substr(0, 184), item_file(run_dates));
    EXPECT_EQ(items.substr(184), old_items.substr(184));

    Text matrix = files["STAT.DAT"];
    EXPECT_EQ(matrix.size(), old_matrix.size());
    EXPECT_EQ(first_difference(matrix.substr(0, 196578), status_matrix(run_dates), 6), "");
    EXPECT_EQ(matrix.substr(196578), std::string(100, 'x'));
}

TEST_F(DataFileInitialization, ProgressRunsRowByRowWithTheCursorHidden) {
    with_settings("B");
    console.keys("E");
    ProgressRecorder recorder(console);
    EXPECT_EQ(run_lurai(recorder, os, clock), 0);

    // 1 after PUB.DAT, 2 after REMIND.DAT, then one value per matrix row:
    // every value twice, 22, 41, 61 and 80 three times, 100 once at the end.
    std::vector<std::string> expected = {"  1", "  2"};
    for (int value = 2; value <= 99; ++value) {
        int rows = (value == 22 || value == 41 || value == 61 || value == 80) ? 3 : 2;
        std::string field = std::to_string(value);
        field.insert(0, 3 - field.size(), ' ');
        for (int i = 0; i < rows; ++i) expected.push_back(field);
    }
    expected.push_back("100");
    EXPECT_EQ(recorder.values, expected);
    ASSERT_GE(recorder.lines.size(), 2u);
    EXPECT_EQ(trim_right(recorder.lines[0]), "    % completed:   1");
    EXPECT_EQ(trim_right(recorder.lines[1]), "    % completed:   2");
    EXPECT_EQ(trim_right(recorder.lines.back()), "    % completed: 100");
    EXPECT_FALSE(recorder.cursor_shown);
}

TEST_F(DataFileInitialization, EachDatedRecordTakesTheDateOfItsMoment) {
    // A run over two midnights: the test item, the sample reminder and the
    // two dated status cells are written on three different days.
    with_settings("B");
    console.keys("E");
    AdvancingClock days({{2027, 3, 5}, {2027, 3, 6}, {2027, 3, 7}});
    EXPECT_EQ(run_lurai(console, os, days), 0);
    EXPECT_EQ(days.readings(), 3u);
    expect_fresh_data_set(drives, {packed_date("03-05-2027"), reminder_date("03-06-2027"),
                                   packed_date("03-07-2027")});
}

TEST_F(DataFileInitialization, WriteFailureInTheStatusMatrixEndsOnTheWriteFailureScreen) {
    with_settings("B");
    const int failing_cell = 16000;

    // A first run finds the operation that writes that cell.
    int failing_operation = 0;
    {
        TempDrives rehearsal("C");
        rehearsal.write_file('C', "NAME.DAT", settings_record("B"));
        FaultyOs counting(os);
        HeadlessConsole keys;
        keys.keys("E");
        System sys("LURAI", keys, counting, rehearsal.drives('C'), clock);
        Lurai lurai(sys);
        ASSERT_EQ(sys.run([&] { start_up(lurai); }), 0);
        int cells = 0;
        for (const FaultyOs::Operation& operation : counting.log()) {
            bool status_matrix = operation.path.ends_with("/STAT.DAT");
            if (operation.kind == "pwrite" && status_matrix && ++cells == failing_cell) {
                failing_operation = operation.number;
                break;
            }
        }
        ASSERT_GT(failing_operation, 0) << counting.log_text();
    }

    FaultyOs faulty(os);
    faulty.fail_at(failing_operation, ENOSPC);
    console.keys("E")
        .at_wait([](const Screen& screen) {
            EXPECT_EQ(screen_lines(screen),
                      screen_of({"There is a problem.  You cannot write the file to the disk.",
                                 "Hit any key to exit this program."}));
        })
        .keys("x");
    EXPECT_EQ(run_lurai(console, faulty, clock), 0);
    EXPECT_TRUE(faulty.hit());
    EXPECT_TRUE(console.script_done());
    EXPECT_EQ(screen_lines(*console.last_screen()), blank_screen);

    EXPECT_EQ(drives.read_file('C', "POEM6.DAT"), item_file(run_dates));
    EXPECT_EQ(drives.read_file('C', "PUB.DAT"), publisher_file());
    EXPECT_EQ(drives.read_file('C', "PUBAMP6.DAT"), detail_file());
    EXPECT_EQ(drives.read_file('C', "REMIND.DAT"), reminder_file(run_dates));
    Text matrix = drives.read_file('C', "STAT.DAT");
    EXPECT_EQ(matrix.size(), size_t{6} * (failing_cell - 1));
    EXPECT_EQ(first_difference(matrix, empty_cells(failing_cell - 1), 6), "");
}

}  // namespace
}  // namespace lura
