/*
 * Runs the option that creates the data files from scripted keys, on temporary drives, and
 * compares what is left on disk with the contents expected for the run's dates. Most tests start
 * from a run that already has NAME.DAT and the E key queued, so they script just what follows.
 * Tests that need to watch the screen or change the date put their own backend or clock around the
 * same drives. The failure tests first make an undisturbed run to number its file operations, then
 * repeat it with an error or a crash at a chosen number.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/screen/key_map.h"
#include "formats/release6.h"
#include "tests/setup/fresh_data_set.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/fault_points.h"
#include "tests/support/faulty_os.h"
#include "tests/support/refused_directory_sync.h"

namespace lura::lurai_test {
namespace {

using test::FaultyOs;
using namespace fresh_data_set;

// Record 1 of NAME.DAT as option D leaves it, with the given configuration.
Text settings_with(const Text& configuration_code) {
    return settings_record(configuration_code + "PA", 0, "N0000000");
}

// A run of option E with NAME.DAT present.
struct DataFilesRun : LuraiRun {
    // The default B is a configuration without the data disk prompt, so after E the run needs no
    // further key unless old data files bring up the caution screen.
    explicit DataFilesRun(const Text& configuration_code = "B") {
        drives.write_file('C', "NAME.DAT", settings_with(configuration_code));
        // Queued in the constructor so that whatever a test adds comes after the menu choice.
        console.keys("E");
    }
};

const std::vector<std::string> caution_screen = {
    "                                 CAUTION",
    "You already have some LURA database files.  This program will now intializate",
    "these files.  In so doing, it eliminates any data you have already inserted",
    "in them.  Do you want to continue this program (Y or N)?",
};

// The expected files are built for this day, so it has to agree with the date that the run's own
// clock gives.
const RunDates run_dates = dates_of("03-05-2027");

// Gives the next of its dates at each reading, then stays on the last.
class AdvancingClock : public Clock {
  public:
    // Needs at least one date, since today() repeats the last one when the list runs out.
    explicit AdvancingClock(std::vector<Date> dates) : dates_(std::move(dates)) {}
    Date today() override {
        // With three dates, readings one to three give each in turn and a fourth gives the third
        // again. The counter keeps rising past the end, so a test can see how often the date was
        // really asked for.
        Date date = dates_[std::min(readings_, dates_.size() - 1)];
        ++readings_;
        return date;
    }
    size_t readings() const { return readings_; }

  private:
    std::vector<Date> dates_;
    size_t readings_ = 0;
};

// Keeps row 5 each time a progress line has just been printed (the cursor
// then stands at the start of row 6), with the matrix rows then in STAT.DAT
// (-1 while there is none).
class ProgressRecorder : public ConsoleBackend {
  public:
    ProgressRecorder(HeadlessConsole& inner, std::filesystem::path status_file)
        : inner_(inner), status_file_(std::move(status_file)) {}
    void show(const Screen& screen) override {
        // The cursor position separates a line just finished from other screens that still show
        // it. Text position 4 skips the four leading blanks, and the 12 characters compared are
        // the label without its number. Repeated values are kept, as the 2 that is printed twice
        // has to be.
        bool progress_printed = screen.cursor_row() == 6 && screen.cursor_column() == 1 &&
                                screen.row_text(5).substr(4, 12) == "% completed:";
        if (progress_printed) {
            lines.push_back(trim_right(screen.row_text(5)));
            // Measured before the screen is passed on, so the count belongs to the moment at which
            // this value appears.
            rows_on_disk.push_back(matrix_rows_on_disk());
            last_screen = screen_lines(screen);
            // Stays set once the cursor has been visible at any progress line, so one check at the
            // end covers them all.
            if (screen.cursor_visible()) cursor_shown = true;
        }
        inner_.show(screen);
    }
    std::optional<Key> take_key(bool wait) override { return inner_.take_key(wait); }

    std::vector<std::string> lines;
    std::vector<int> rows_on_disk;
    std::vector<std::string> last_screen;
    bool cursor_shown = false;

  private:
    int matrix_rows_on_disk() const {
        std::error_code error;
        // The overload with an error code is needed because STAT.DAT does not exist during the
        // first lines, and that is an expected answer here, not an exception.
        uintmax_t size = std::filesystem::file_size(status_file_, error);
        if (error) return -1;
        // A complete file of 196578 bytes has 201 rows, so a row takes 978 bytes. The division
        // drops a row that is partly written.
        return static_cast<int>(size / (StatusCell::columns * StatusCell::record_length));
    }

    HeadlessConsole& inner_;
    std::filesystem::path status_file_;
};

int run_with(LuraiRun& run, ConsoleBackend& backend, Clock& clock) {
    // Drives and operating system stay those of the run, starting on C:. Just the screen and key
    // backend and the clock are exchanged, which LuraiRun's plain run() does not offer.
    System sys("LURAI", backend, run.os, run.drives.drives('C'), clock);
    Lurai lurai(sys);
    return sys.run([&] { start_up(lurai); });
}

std::map<std::string, size_t> file_sizes(const TempDrives& drives) {
    std::map<std::string, size_t> sizes;
    for (const auto& [name, bytes] : drives.snapshot('C')) sizes[name] = bytes.size();
    return sizes;
}

TEST(DataFileInitialization, FullInitializationInAnEmptyDirectory) {
    LuraiRun run;
    run.console.keys("F").keys("x" + plain_answers_a_to_d);
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.console.script_done());
    EXPECT_EQ(run.final_screen, screen_of({}));

    std::map<std::string, size_t> sizes = file_sizes(run.drives);
    // The erase both proves that NAME.DAT was made and removes it, so the comparison below is an
    // exact list of the data files.
    EXPECT_EQ(sizes.erase("NAME.DAT"), 1u);
    EXPECT_EQ(sizes, (std::map<std::string, size_t>{{"POEM6.DAT", 184},
                                                    {"PUB.DAT", 126},
                                                    {"PUBAMP6.DAT", 38070},
                                                    {"REMIND.DAT", 138},
                                                    {"STAT.DAT", 196578}}));
    expect_fresh_data_set(run.drives, run_dates);
}

TEST(DataFileInitialization, DataDiskPromptOnThe360kConfigurationsBeforeAnythingElse) {
    std::vector<std::string> prompt_screen = banner_and_menu;
    // The prompt is added below the menu, so the screen is not cleared between the E and these
    // lines.
    prompt_screen.insert(prompt_screen.end(),
                         {"Replace the LURA PROGRAM disk with a blank, formatted disk.",
                          "This will be your LURA DATA disk.",
                          "When you have inserted the new DATA disk, hit any key to continue."});
    for (const char* code : {"A", "C"}) {
        SCOPED_TRACE(code);
        DataFilesRun run(code);
        run.console
            .at_wait([&](const Screen& screen) {
                expect_screen(screen, prompt_screen);
                // Checked while the program waits: the program disk may still be in the drive at
                // this point, so no data file may have been started.
                EXPECT_EQ(file_sizes(run.drives).size(), 1u) << "only NAME.DAT before the key";
            })
            .keys("x");
        EXPECT_EQ(run.run(), 0);
        EXPECT_TRUE(run.console.script_done());
        expect_fresh_data_set(run.drives, run_dates);
    }
}

TEST(DataFileInitialization, NoDataDiskPromptOnTheOtherConfigurations) {
    // A wait after E would run out of scripted keys.
    for (const char* code : {"B", "D"}) {
        SCOPED_TRACE(code);
        DataFilesRun run(code);
        EXPECT_EQ(run.run(), 0);
        expect_fresh_data_set(run.drives, run_dates);
    }
}

TEST(DataFileInitialization, CautionScreenWhenADataFileIsThereWhateverItsCase) {
    struct Case {
        const char* file;
        bool caution;
    };
    // The names differ in case to show that it plays no part. STATUS.DAT calls up the caution, but
    // STAT.DAT, the file that is actually written, does not. POEMS.DAT shows that a similar name
    // is not enough.
    for (Case c : {Case{"poem6.dat", true}, Case{"PUB.DAT", true}, Case{"PubAmp6.Dat", true},
                   Case{"STATUS.DAT", true}, Case{"Remind.DAT", true}, Case{"STAT.DAT", false},
                   Case{"POEMS.DAT", false}}) {
        SCOPED_TRACE(c.file);
        DataFilesRun run;
        run.drives.write_file('C', c.file, "old");
        // Set from inside the check, which runs when the program waits for a key. It therefore
        // stays false when the run goes straight through.
        bool caution_shown = false;
        if (c.caution) {
            run.console
                .at_wait([&](const Screen& screen) {
                    caution_shown = true;
                    expect_screen(screen, caution_screen);
                })
                .keys("Y");
        }
        EXPECT_EQ(run.run(), 0);
        EXPECT_EQ(caution_shown, c.caution);
        // Where STAT.DAT held three bytes before, the full size shows that it was rebuilt without
        // a question.
        EXPECT_EQ(run.drives.read_file('C', "STAT.DAT").size(), 196578u);
    }
}

TEST(DataFileInitialization, CautionBlinksBlackOnWhiteAndWaitsForYOrN) {
    DataFilesRun run;
    run.drives.write_file('C', "STATUS.DAT", "old");
    run.console
        .at_wait([](const Screen& screen) {
            // The word follows 33 blanks and has 7 letters, hence columns 34 to 40. Foreground 16
            // is black, 0, plus 16 for blinking, and background 7 is white. The cells checked
            // after the loop show that the colours end with the word.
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
        .at_wait(screen_is(caution_screen))
        .keys("y");
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.console.script_done());
    expect_fresh_data_set(run.drives, run_dates);
    // The file that caused the warning is not among those rewritten, so it keeps its old contents.
    EXPECT_EQ(run.drives.read_file('C', "STATUS.DAT"), "old");
}

TEST(DataFileInitialization, NOnTheCautionScreenLeavesEveryFileUntouched) {
    for (const char* answer : {"N", "n"}) {
        SCOPED_TRACE(answer);
        DataFilesRun run;
        run.drives.write_file('C', "POEM6.DAT", std::string(92 * 3, 'p'));
        run.drives.write_file('C', "STAT.DAT", std::string(60, 's'));
        std::map<std::string, std::string> before = run.drives.snapshot('C');
        run.console.keys(answer);
        // No escape is scripted, so N has to end the run itself instead of going back to the menu.
        EXPECT_EQ(run.run(), 0);
        EXPECT_EQ(run.final_screen, screen_of({}));
        EXPECT_EQ(run.drives.snapshot('C'), before);
    }
}

// A character that is no PC key (the euro sign, Y with circumflex) is typed
// text only: at the main menu and the CAUTION screen its transliteration
// ("EUR", "Y") answers nothing.
TEST(DataFileInitialization, ATransliteratedCharacterAnswersNoSingleKeyScreen) {
    for (bool caution : {false, true}) {
        SCOPED_TRACE(caution ? "the CAUTION screen" : "the main menu");
        LuraiRun run;
        run.drives.write_file('C', "NAME.DAT", settings_with("B"));
        if (caution) run.drives.write_file('C', "POEM6.DAT", std::string(92 * 3, 'p'));
        std::map<std::string, std::string> before = run.drives.snapshot('C');
        if (caution) run.console.keys("E");
        // Both characters are picked so that a wrong reading would do something: the E of EUR
        // would choose option E at the menu, and the Y would start the initialization. The
        // unchanged snapshot at the end rules out both.
        for (Key key : keys_for_character(caution ? U'Ŷ' : U'€')) run.console.key(key);
        run.console.at_wait(screen_is(caution ? caution_screen : banner_and_menu))
            .keys(caution ? "N" : escape);
        EXPECT_EQ(run.run(), 0);
        EXPECT_TRUE(run.console.script_done());
        EXPECT_EQ(run.drives.snapshot('C'), before);
    }
}

TEST(DataFileInitialization, ProgressRunsRowByRowWithTheCursorHidden) {
    DataFilesRun run;
    ProgressRecorder recorder(run.console, run.drives.root('C') / "STAT.DAT");
    EXPECT_EQ(run_with(run, recorder, run.clock), 0);

    // 1 after PUB.DAT, 2 after REMIND.DAT and again at the first matrix row,
    // then each value as its first row comes: every value stands for two
    // rows, 22, 41, 61 and 80 for three, 100 for the last. The rows before a
    // value are in the file when it shows.
    std::vector<std::string> expected = {"    % completed:   1", "    % completed:   2",
                                         "    % completed:   2"};
    // The first two lines come before STAT.DAT exists, hence -1. The third comes when the file is
    // there but has no complete row yet.
    std::vector<int> expected_rows = {-1, -1, 0};
    int rows = 2;
    for (int value = 3; value <= 100; ++value) {
        std::string field = std::to_string(value);
        // Pads to the three places of the printed number, so 7 gets two blanks and 100 gets none.
        field.insert(0, 3 - field.size(), ' ');
        expected.push_back("    % completed: " + field);
        expected_rows.push_back(rows);
        // The count is raised after it is stored, because it is the number of rows before the next
        // value. Value 22 is stored with 40 rows and 23 with 43.
        rows += value == 22 || value == 41 || value == 61 || value == 80 ? 3 : 2;
    }
    EXPECT_EQ(recorder.lines, expected);
    EXPECT_EQ(recorder.rows_on_disk, expected_rows);
    // Ties the sums above to the real layout: 2 rows, then 97 values with two each and 4 extra,
    // make 200 rows before the last one.
    EXPECT_EQ(expected_rows.back(), StatusCell::rows - 1);
    EXPECT_FALSE(recorder.cursor_shown);
    EXPECT_EQ(recorder.last_screen,
              screen_of({"The data files are being generated.  This can take several minutes.", "",
                         "", "", "    % completed: 100"}));
}

TEST(DataFileInitialization, EachDatedRecordTakesTheDateOfItsMoment) {
    // A run over two midnights: the test item, the sample reminder and the
    // two dated status cells are written on three different days.
    DataFilesRun run;
    AdvancingClock days({{2027, 3, 5}, {2027, 3, 6}, {2027, 3, 7}});
    EXPECT_EQ(run_with(run, run.console, days), 0);
    // Exactly three readings mean that each record asks for the date when it is written, and that
    // the two status cells share a single reading.
    EXPECT_EQ(days.readings(), 3u);
    expect_fresh_data_set(run.drives, {packed_date("03-05-2027"), reminder_date("03-06-2027"),
                                       packed_date("03-07-2027")});
}

// The operations of a whole option E run, as the fault seam counts them.
std::vector<FaultyOs::Operation> operations_of_a_run() {
    DataFilesRun rehearsal;
    FaultyOs counting(rehearsal.os);
    // A failing rehearsal would give numbers that fit no real run, so it is reported here as well.
    EXPECT_EQ(rehearsal.run_on(counting), 0);
    return counting.log();
}

// The number of the nth operation of that kind on that file.
int operation_on(const std::string& kind, const std::string& file, int nth) {
    int seen = 0;
    for (const FaultyOs::Operation& operation : operations_of_a_run()) {
        // The counter is raised last in the condition, so it moves just for operations that match
        // both kind and file. The slash keeps a longer name with the same ending from matching.
        if (operation.kind == kind && operation.path.ends_with("/" + file) && ++seen == nth) {
            return operation.number;
        }
    }
    // Zero stands for not found; the failure is recorded, but the calling test goes on.
    ADD_FAILURE() << "no " << kind << " number " << nth << " on " << file;
    return 0;
}

TEST(DataFileInitialization, WriteFailureInTheStatusMatrixEndsOnTheWriteFailureScreen) {
    // The rows behind a progress value reach the file before the next value
    // shows: the write of the first row of 49 fails, after the rows of 2 to
    // 48, two for each value and three for 22 and 41.
    const int rows_before = 96;
    // Records are counted from 1, so the one after 96 full rows is the first cell of row 97. The
    // search gives the write that covers its offset, whichever number that write has in the run.
    const int failing_write = test::write_holding(
        operations_of_a_run(), "STAT.DAT",
        test::record_offset(rows_before * StatusCell::columns + 1, StatusCell::record_length));
    ASSERT_GT(failing_write, 0);
    DataFilesRun run;
    FaultyOs faulty(run.os);
    faulty.fail_at(failing_write, ENOSPC);
    run.console.at_wait(screen_is(write_failure_screen)).keys("x");
    EXPECT_EQ(run.run_on(faulty), 1);
    EXPECT_TRUE(faulty.hit());
    EXPECT_TRUE(run.console.script_done());
    EXPECT_EQ(run.final_screen, screen_of({}));

    EXPECT_EQ(run.drives.read_file('C', "POEM6.DAT"), item_file(run_dates));
    EXPECT_EQ(run.drives.read_file('C', "PUB.DAT"), publisher_file());
    EXPECT_EQ(run.drives.read_file('C', "PUBAMP6.DAT"), detail_file());
    EXPECT_EQ(run.drives.read_file('C', "REMIND.DAT"), reminder_file(run_dates));
    // The 96 rows before the fault must be complete and still empty, 93888 bytes in all. The four
    // other files are already finished, which shows that the matrix is written last.
    EXPECT_EQ(first_difference(run.drives.read_file('C', "STAT.DAT"),
                               empty_cells(rows_before * StatusCell::columns), 6),
              "");
}

TEST(DataFileInitialization, AWriteErrorReportedOnlyBySyncingEndsOnTheWriteFailureScreen) {
    DataFilesRun run;
    FaultyOs faulty(run.os);
    // The writes themselves succeed here and the error comes up at the sync. PUBAMP6.DAT must not
    // exist afterwards, so PUB.DAT has to be synced before the next file is begun.
    faulty.fail_at(operation_on("fsync", "PUB.DAT", 1), EIO);
    run.console.at_wait(screen_is(write_failure_screen)).keys("x");
    EXPECT_EQ(run.run_on(faulty), 1);
    EXPECT_TRUE(run.console.script_done());
    EXPECT_EQ(run.drives.read_file('C', "POEM6.DAT"), item_file(run_dates));
    EXPECT_FALSE(run.drives.exists('C', "PUBAMP6.DAT"));
}

TEST(DataFileInitialization, AFinishedDataSetSurvivesAPowerCutRightAfterTheEnd) {
    // One past the last operation, so the run itself ends normally and the crash waits for
    // whatever comes next.
    const int after_the_end = static_cast<int>(operations_of_a_run().size()) + 1;
    DataFilesRun run;
    FaultyOs faulty(run.os);
    faulty.crash_at(after_the_end, {run.drives.root('C')});
    EXPECT_EQ(run.run_on(faulty), 0);
    FileStatus status;
    // This call is made just to set off the crash. What is on disk afterwards must still be the
    // whole data set, so nothing may depend on a sync that had not been done by the end of the
    // run.
    EXPECT_THROW(faulty.stat(run.drives.root('C').string(), status), test::SimulatedCrash);
    expect_fresh_data_set(run.drives, run_dates);
}

// A folder that refuses to sync a directory (EINVAL, ENOTSUP) changes
// nothing: option E completes with the bytes of a normal run.
TEST(DataFileInitialization, ARefusedDirectorySyncIsNothingToDo) {
    for (int refusal : {EINVAL, ENOTSUP}) {
        SCOPED_TRACE(refusal);
        DataFilesRun run;
        test::RefusedDirectorySync os(run.os, refusal);
        EXPECT_EQ(run.run_on(os), 0);
        // Without a refused sync the test would prove nothing, so it makes sure that the run did
        // try to sync a directory.
        EXPECT_GT(os.refused, 0);
        EXPECT_TRUE(run.console.script_done());
        EXPECT_EQ(run.final_screen, screen_of({}));
        expect_fresh_data_set(run.drives, run_dates);
    }
}

}  // namespace
}  // namespace lura::lurai_test
