#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "formats/release5.h"
#include "tests/migrate51/data_set50.h"
#include "tests/support/faulty_os.h"
#include "tests/support/refused_directory_sync.h"

namespace lura::migr51_test {
namespace {

using Files = std::map<std::string, std::string>;

const std::string closing_line =
    "The conversion has been completed.  You can now run version 5.1 of LURA.";

// The sample set as a complete conversion leaves it: column 1 holds a 6 in
// item row 1, so its summary cell gains 10; the 6 of row 2 lies below the
// last item row and counts for nothing.
Files converted_sample() {
    DataSet set = sample_data_set();
    return {
        {"POEMS.DAT", poems_dat(set)},
        {"PUB.DAT", pub_dat(set)},
        {"PUBSAMP.DAT", pubsamp_dat(set)},
        {"STAT.DAT", with_cell(status_dat(set), 198, 1, 14, bytes({12, 20, 0xEA, 0x07}))},
    };
}

// The last screen shown before step 3 clears it.
std::vector<std::string> step_screen(const RecordingConsole& recorder) {
    std::vector<std::string> last;
    for (const auto& lines : recorder.shows) {
        if (lines[14].rfind("    % completed:", 0) == 0) last = lines;
    }
    return last;
}

TEST(Migr51ConversionTest, ConvertsTheSampleSetByteForByte) {
    Migr51Run run;
    write_data_set(run.drives, sample_data_set());
    run.console.at_wait(screen_is(opening_screen_lines)).keys(" ");
    EXPECT_EQ(run.run(), 0);

    EXPECT_EQ(step_screen(run.recorder),
              screen_of({"The POEM.DAT file has been converted to the POEMS.DAT file.",
                         "The original POEM.DAT file has been deleted.", "",
                         "The PUBAMP.DAT file has been converted to the PUBSAMP.DAT file.",
                         "The original PUBAMP.DAT file has been deleted.", "", "", "", "",
                         "The STATUS.DAT file is being modified to summarize the number of",
                         "publishers who have published your writings.", "", "", "",
                         "    % completed: 99"}));
    EXPECT_EQ(run.final_screen, screen_of(converted_screen_lines));
    EXPECT_EQ(run.files(), converted_sample());
    EXPECT_EQ(run.files()["POEMS.DAT"].size(), 3u * 70);
    EXPECT_EQ(run.files()["PUBSAMP.DAT"].size(), 32400u);
    EXPECT_EQ(run.files()["STAT.DAT"].size(), 196578u);
}

TEST(Migr51ConversionTest, SecondRunReportsEveryStepDoneAndChangesNothing) {
    Migr51Run run;
    write_data_set(run.drives, sample_data_set());
    run.console.keys(" ");
    run.run();
    run.console.keys(" ");
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.final_screen,
              screen_of({"The first file, POEMS.DAT, has previously been converted.", "",
                         "The second file, PUBAMP.DAT, has previously been converted.", "",
                         "The STATUS.DAT file has already been converted to the STAT.DAT file.", "",
                         "The conversion has been completed.  You can now run version 5.1 of LURA.",
                         ""}));
    EXPECT_EQ(run.files(), converted_sample());
}

TEST(Migr51ConversionTest, ItemFileIsNotLimitedTo199Items) {
    DataSet set = sample_data_set();
    set.items.clear();
    for (int i = 0; i < 250; ++i) {
        set.items.push_back({"Item " + std::to_string(i), static_cast<int16_t>(i % 201)});
    }
    Migr51Run run;
    write_data_set(run.drives, set);
    run.console.keys(" ");
    run.run();
    EXPECT_EQ(run.final_screen, screen_of(converted_screen_lines));
    EXPECT_EQ(run.files()["POEMS.DAT"], poems_dat(set));
    EXPECT_EQ(run.files()["POEMS.DAT"].size(), 251u * 70);
}

TEST(Migr51ConversionTest, ItemFileWithLastIndexZeroGivesTwoRecords) {
    DataSet set = sample_data_set();
    set.items = {{"Only", 1}};
    Migr51Run run;
    write_data_set(run.drives, set);
    run.console.keys(" ");
    run.run();
    Text poems = run.files()["POEMS.DAT"];
    ASSERT_EQ(poems.size(), 140u);
    EXPECT_EQ(poems.substr(70),
              fixed_text("Only", 60) + bytes({12, 20, 0xEA, 0x07}) + "NONE" + bytes({1, 0}));
}

// Entries that the header counts past the end of POEM.DAT, the cut last one
// included, read as zero bytes: items of row 0, dated from its date cell.
TEST(Migr51ConversionTest, EntriesPastTheEndOfTheItemFileReadAsZeroBytes) {
    DataSet set = sample_data_set();
    set.last_item_index = 3;
    Migr51Run run;
    write_data_set(run.drives, set);
    Text poem = poem_dat(set);
    run.drives.write_file('C', "POEM.DAT", poem.substr(0, poem.size() - 30));
    run.console.keys(" ");
    run.run();
    const Text row_0_date = bytes({3, 5, 0xEB, 0x07});
    Text zero_item = Text(60, '\0') + row_0_date + "NONE" + bytes({0, 0});
    Text cut_item = fixed_text("Ode to a Floppy Disk", 33) + Text(27, '\0') + row_0_date + "NONE" +
                    bytes({0, 0});
    EXPECT_EQ(run.files()["POEMS.DAT"],
              poems_dat(set).substr(0, 2 * 70) + cut_item + zero_item + zero_item);
}

// An item row past the matrix dates its item from the cell where the file
// holds it, or from zero bytes past the end, however often rows repeat.
TEST(Migr51ConversionTest, ItemRowsPastTheMatrixReadTheirDateCellsFromTheFile) {
    DataSet set = sample_data_set();
    set.items = {{"Far", 201}, {"Near", 1}, {"Beyond", 300}, {"Far again", 201}, {"Near", 1}};
    const Text far_date = bytes({7, 4, 0xE9, 0x07});
    Text status = status_dat(set);
    size_t far_cell = static_cast<size_t>(date_cell_record(201) - 1) * 6;
    status += Text(far_cell - status.size(), 'x') + cell_bytes(0, far_date) + "tail";
    Migr51Run run;
    write_data_set(run.drives, set);
    run.drives.write_file('C', "STATUS.DAT", status);
    run.console.keys(" ");
    EXPECT_EQ(run.run(), 0);
    const Text december = bytes({12, 20, 0xEA, 0x07});
    auto item = [](const char* title, const Text& date, int row) {
        return fixed_text(title, 60) + date + "NONE" + encode_int16(static_cast<int16_t>(row));
    };
    EXPECT_EQ(run.files()["POEMS.DAT"],
              poems_dat(set).substr(0, 70) + item("Far", far_date, 201) +
                  item("Near", december, 1) + item("Beyond", Text(4, '\0'), 300) +
                  item("Far again", far_date, 201) + item("Near", december, 1));
}

TEST(Migr51ConversionTest, PubampBesidePubsampIsConvertedAgain) {
    Migr51Run run;
    write_data_set(run.drives, sample_data_set());
    run.drives.write_file('C', "PUBSAMP.DAT", Text(40000, 'x'));
    run.console.keys(" ");
    run.run();
    EXPECT_EQ(run.files(), converted_sample());
}

TEST(Migr51ConversionTest, ShortPubampReadsAsZeroBytesPastItsEnd) {
    DataSet set = sample_data_set();
    set.detail_records = 3;
    Migr51Run run;
    write_data_set(run.drives, set);
    run.console.keys(" ");
    run.run();
    EXPECT_EQ(run.files()["PUBSAMP.DAT"], pubsamp_dat(set));
    EXPECT_EQ(run.files()["PUBSAMP.DAT"].size(), 32400u);
}

TEST(Migr51SummaryMarkTest, ColumnWithThreeSixesGetsOneMarkAndNoCellDateChanges) {
    Text date = bytes({7, 4, 0xC8, 0x07});
    DataSet set = sample_data_set();
    set.items = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}};
    set.last_publisher_index = 3;
    set.cells = {{0, 3, 6, date},   {1, 3, 6, date}, {3, 3, 6, date},
                 {198, 3, 5, date}, {2, 0, 6, date},  // column 0 is scanned like the others
                 {1, 2, 5, date},                     // no 6 in column 2
                 {4, 1, 6, date},                     // row 4 is below the last item index
                 {0, 4, 6, date}};                    // column 4 is above the last publisher index
    Migr51Run run;
    write_data_set(run.drives, set);
    run.console.keys(" ");
    run.run();
    Text expected = with_cell(status_dat(set), 198, 3, 15, date);
    expected = with_cell(expected, 198, 0, 10, "NONE");
    EXPECT_EQ(run.files()["STAT.DAT"], expected);
}

// STAT.DAT is STATUS.DAT with the marks added in place: a file of another
// length than the full matrix keeps its bytes, and only a mark beyond its
// end lengthens it (with zero bytes up to that summary cell).
TEST(Migr51SummaryMarkTest, StatusFileOfAnyLengthKeepsEveryByte) {
    DataSet set = sample_data_set();
    Text full = status_dat(set);
    Text marked = converted_sample().at("STAT.DAT");
    Text tail(600, 'Z');
    Text long_tail;
    for (size_t i = 0; i < 2 * full.size() + 7 * 6 + 5; ++i) {
        long_tail.push_back(static_cast<char>(i % 251));
    }
    Text two_rows = full.substr(0, 2 * 163 * 6);
    // The summary cells the sample's conversion marks, each read as zero
    // bytes beyond the end of the short file.
    Text short_marked = two_rows;
    for (int column = 0; column < 163; ++column) {
        size_t start = static_cast<size_t>(lura::summary_cell_record(column) - 1) * 6;
        if (marked.compare(start, 6, full, start, 6) == 0) continue;
        short_marked.resize(start, '\0');
        short_marked += cell_bytes(10, Text(4, '\0'));
    }
    ASSERT_GT(short_marked.size(), two_rows.size());
    struct Case {
        const char* name;
        Text status;
        Text expected;
    } cases[] = {
        {"longer than the matrix", full + tail, marked + tail},
        {"longer by two matrices, cells and odd bytes", full + long_tail, marked + long_tail},
        {"two rows", two_rows, short_marked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Migr51Run run;
        write_data_set(run.drives, set);
        run.drives.write_file('C', "STATUS.DAT", c.status);
        run.console.keys(" ");
        EXPECT_EQ(run.run(), 0);
        Text stat = run.files()["STAT.DAT"];
        EXPECT_EQ(stat.size(), c.expected.size());
        EXPECT_TRUE(stat == c.expected);  // not printed: 200 kB of cells
        EXPECT_FALSE(run.drives.exists('C', "STATUS.DAT"));
    }
}

// The matrix has 201 rows and 162 publisher columns: headers beyond them
// neither read other rows' cells as a column's nor mark a cell of row 199 on.
TEST(Migr51SummaryMarkTest, HeadersBeyondTheMatrixScanOnlyItsRowsAndColumns) {
    struct Case {
        const char* name;
        int16_t last_publisher_index;
        std::optional<int16_t> last_item_index;
        Text stat_dat;
    };
    DataSet sample = sample_data_set();
    const Text december = bytes({12, 20, 0xEA, 0x07});
    Text column_1_marked = with_cell(status_dat(sample), 198, 1, 14, december);
    const Case cases[] = {
        // Column 164 would be row 1's column 1, whose 6 would mark cell (199, 0).
        {"P of 200", 200, std::nullopt, column_1_marked},
        // Rows 0 to 200 only: the 6 of row 2 marks column 2.
        {"N and P of 32767", 32767, 32767, with_cell(column_1_marked, 198, 2, 10, Text("NONE"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSet set = sample;
        set.last_publisher_index = c.last_publisher_index;
        set.last_item_index = c.last_item_index;
        Migr51Run run;
        write_data_set(run.drives, set);
        run.console.keys(" ");
        EXPECT_EQ(run.run(), 0);
        EXPECT_EQ(run.final_screen, screen_of(converted_screen_lines));
        Text stat = run.files()["STAT.DAT"];
        EXPECT_EQ(stat.size(), c.stat_dat.size());
        EXPECT_TRUE(stat == c.stat_dat);  // not printed: 200 kB of cells
    }
}

// 2^32 + 600 bytes once became 600 on the way: a STAT.DAT of 600 bytes and
// the whole STATUS.DAT deleted. A length the copy cannot take keeps the
// input and ends on the step's problem screen.
TEST(Migr51SummaryMarkTest, StatusFileTooLongToCopyEndsOnTheProblemScreenWithTheInputKept) {
    DataSet set = sample_data_set();
    Migr51Run run;
    write_data_set(run.drives, set);
    const std::uintmax_t huge = (std::uintmax_t{1} << 32) + 600;
    std::filesystem::resize_file(run.drives.root('C') / "STATUS.DAT", huge);  // sparse
    run.console.keys("  ");
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(run.final_screen, screen_of({"There is a problem with the STATUS.DAT file", "",
                                           "Hit any key to abort this program."}));
    EXPECT_EQ(std::filesystem::file_size(run.drives.root('C') / "STATUS.DAT"), huge);
    ASSERT_FALSE(run.report.empty());
    EXPECT_EQ(run.report.back(), "reading C:\\STATUS.DAT (" +
                                     (run.drives.root('C') / "STATUS.DAT").string() +
                                     "): the file is too large for a release-5.0 status file "
                                     "(4294967896 bytes, 2 GiB at most)");
    EXPECT_FALSE(run.drives.exists('C', "STAT.DAT"));
    EXPECT_FALSE(run.drives.exists('C', "STAT.TMP"));
}

TEST(Migr51SummaryMarkTest, LastPublisherIndexBelowZeroScansNoColumn) {
    DataSet set = sample_data_set();
    set.last_publisher_index = -1;
    Migr51Run run;
    write_data_set(run.drives, set);
    run.console.keys(" ");
    run.run();
    EXPECT_EQ(run.final_screen, screen_of(converted_screen_lines));
    EXPECT_EQ(run.files()["STAT.DAT"], status_dat(set));
    EXPECT_EQ(run.recorder.progress_values(), std::vector<std::string>{" 0"});
}

TEST(Migr51SummaryMarkTest, SummaryValueThatWouldOverflowEndsOnTheStatusProblemScreen) {
    DataSet set = sample_data_set();
    set.cells.push_back({198, 1, 32760, "NONE"});
    Migr51Run run;
    write_data_set(run.drives, set);
    run.console.keys("  ");
    run.run();
    EXPECT_EQ(run.final_screen, screen_of({"There is a problem with the STATUS.DAT file", "",
                                           "Hit any key to abort this program."}));
    EXPECT_EQ(run.files()["STATUS.DAT"], status_dat(set));
    EXPECT_FALSE(run.drives.exists('C', "STAT.DAT"));
}

TEST(Migr51ProgressTest, ProgressLineRunsFromZeroTo99) {
    struct Case {
        int16_t last_publisher_index;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {0, {" 0", "99"}},
        {1, {" 0", "99"}},
        {2, {" 0", "50", "99"}},
        // 16.5, 49.5 and 82.5 go to their even neighbours.
        {6, {" 0", "16", "33", "50", "66", "82", "99"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_publisher_index);
        DataSet set = sample_data_set();
        set.last_publisher_index = c.last_publisher_index;
        Migr51Run run;
        write_data_set(run.drives, set);
        run.console.keys(" ");
        run.run();
        EXPECT_EQ(run.recorder.progress_values(), c.values);
        EXPECT_EQ(run.final_screen, screen_of(converted_screen_lines));
    }
}

// The product p x F is formed from the single-precision F but not rounded to
// single precision itself: with P = 10 the value after column 5 is 49 (the
// float product 49.5 would give 50), with P = 42 after column 7 it is 17.
TEST(Migr51ProgressTest, ProgressValueIsTheProductInDoublePrecision) {
    for (int16_t last_publisher_index : {10, 42, 97, 150, 161}) {
        SCOPED_TRACE(last_publisher_index);
        float factor = 99.0f / static_cast<float>(last_publisher_index);
        std::vector<std::string> expected;
        for (int column = 0; column <= last_publisher_index; ++column) {
            double product = column * static_cast<double>(factor);
            char value[4];
            std::snprintf(value, sizeof value, "%2d", static_cast<int>(std::nearbyint(product)));
            if (expected.empty() || expected.back() != value) expected.push_back(value);
        }
        DataSet set = sample_data_set();
        set.last_publisher_index = last_publisher_index;
        Migr51Run run;
        write_data_set(run.drives, set);
        run.console.keys(" ");
        run.run();
        EXPECT_EQ(run.recorder.progress_values(), expected);
    }
}

std::vector<std::string> missing_file_screen(const std::vector<std::string>& before,
                                             const std::string& name) {
    std::vector<std::string> lines = before;
    lines.push_back("The " + name + " file in not in the default directory.  Locate this file and");
    lines.push_back("rerun this program.");
    lines.push_back("");
    lines.push_back("Hit any key to exit this program.");
    return lines;
}

const std::vector<std::string> step_1_done = {
    "The POEM.DAT file has been converted to the POEMS.DAT file.",
    "The original POEM.DAT file has been deleted.",
    "",
};

const std::vector<std::string> steps_1_and_2_passed_over = {
    "The first file, POEMS.DAT, has previously been converted.",
    "",
    "The second file, PUBAMP.DAT, has previously been converted.",
};

TEST(Migr51MissingFileTest, MissingInputEndsTheRunNamingItAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> removed;
        std::vector<std::string> added;  // files of an earlier conversion
        std::vector<std::string> screen;
    };
    const Case cases[] = {
        {"POEM.DAT", {"POEM.DAT"}, {}, missing_file_screen({}, "POEM.DAT")},
        {"STATUS.DAT", {"STATUS.DAT"}, {}, missing_file_screen({}, "STATUS.DAT")},
        {"PUB.DAT", {"PUB.DAT"}, {}, missing_file_screen({}, "PUB.DAT")},
        // Step 1 makes no checks when POEMS.DAT is there: step 3 checks itself.
        {"STATUS.DAT at step 3",
         {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT"},
         {"POEMS.DAT", "PUBSAMP.DAT"},
         missing_file_screen(steps_1_and_2_passed_over, "STATUS.DAT")},
        {"PUB.DAT at step 3",
         {"POEM.DAT", "PUBAMP.DAT", "PUB.DAT"},
         {"POEMS.DAT", "PUBSAMP.DAT"},
         missing_file_screen(steps_1_and_2_passed_over, "PUB.DAT")},
    };
    DataSet set = sample_data_set();
    Files converted = converted_sample();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Migr51Run run;
        write_data_set(run.drives, set);
        for (const std::string& name : c.added) run.drives.write_file('C', name, converted[name]);
        for (const std::string& name : c.removed) {
            std::filesystem::remove(run.drives.root('C') / name);
        }
        Files before = run.files();
        run.console.keys(" ").at_wait(screen_is(c.screen)).keys(" ");
        EXPECT_EQ(run.run(), 1);
        EXPECT_TRUE(run.console.script_done());
        EXPECT_EQ(run.files(), before);
    }
}

TEST(Migr51MissingFileTest, NeitherDetailFileEndsAfterStep1) {
    Migr51Run run;
    write_data_set(run.drives, sample_data_set());
    std::filesystem::remove(run.drives.root('C') / "PUBAMP.DAT");
    std::vector<std::string> screen = step_1_done;
    screen.push_back("The PUBAMP.DAT file in not in the default directory.  Locate this file and");
    screen.push_back("rerun this program.");
    screen.push_back("");
    screen.push_back("Hit any key to exit this program.");
    run.console.keys(" ").at_wait(screen_is(screen)).keys(" ");
    EXPECT_EQ(run.run(), 1);
    EXPECT_TRUE(run.console.script_done());
    Files converted = converted_sample();
    DataSet set = sample_data_set();
    EXPECT_EQ(run.files(), (Files{{"POEMS.DAT", converted["POEMS.DAT"]},
                                  {"PUB.DAT", pub_dat(set)},
                                  {"STATUS.DAT", status_dat(set)}}));
}

TEST(Migr51ProblemTest, NegativeItemRowEndsOnTheStep1ProblemScreen) {
    DataSet set = sample_data_set();
    set.items[1].item_row = -1;
    Migr51Run run;
    write_data_set(run.drives, set);
    Files before = run.files();
    run.console.keys(" ")
        .at_wait(screen_is({"There is a problem reading the LURA 5.0 files.", "",
                            "Hit any key to abort this program."}))
        .keys(" ");
    EXPECT_EQ(run.run(), 1);
    EXPECT_TRUE(run.console.script_done());
    EXPECT_EQ(run.files(), before);
}

// What an interrupted run leaves is finished by the next one: a temporary
// file is replaced where the run writes that output, an input beside its
// complete output is deleted. A file named like a draft beside a final file
// that this run does not write is no draft of its own: it stays.
TEST(Migr51RecoveryTest, LeftoversOfAnInterruptedRunAreCleared) {
    struct Case {
        const char* name;
        std::vector<std::string> outputs;  // complete, from the earlier run
        std::vector<std::string> inputs;   // still there
        Files stale;
        bool stale_stays = false;
    };
    Files converted = converted_sample();
    const Case cases[] = {
        {"drafts cut short, empty or whole",
         {},
         {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT"},
         {{"POEMS.TMP", converted["POEMS.DAT"].substr(0, 100)},
          {"PUBSAMP.TMP", ""},
          {"STAT.TMP", converted["STAT.DAT"]}}},
        {"drafts cut short inside a record",
         {},
         {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT"},
         {{"POEMS.TMP", converted["POEMS.DAT"]},
          {"PUBSAMP.TMP", converted["PUBSAMP.DAT"].substr(0, 4321)},
          {"STAT.TMP", converted["STAT.DAT"].substr(0, 12345)}}},
        {"POEM.DAT beside POEMS.DAT", {"POEMS.DAT"}, {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT"}, {}},
        {"PUBAMP.DAT beside PUBSAMP.DAT",
         {"POEMS.DAT", "PUBSAMP.DAT"},
         {"PUBAMP.DAT", "STATUS.DAT"},
         {}},
        {"STATUS.DAT beside STAT.DAT",
         {"POEMS.DAT", "PUBSAMP.DAT", "STAT.DAT"},
         {"STATUS.DAT"},
         {}},
        {"all three inputs beside their outputs",
         {"POEMS.DAT", "PUBSAMP.DAT", "STAT.DAT"},
         {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT"},
         {{"STAT.TMP", Text(10, 'x')}, {"POEMS.TMP", Text(7, 'x')}},
         true},
    };
    DataSet set = sample_data_set();
    Files inputs = {{"POEM.DAT", poem_dat(set)},
                    {"PUBAMP.DAT", pubamp_dat(set)},
                    {"STATUS.DAT", status_dat(set)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Migr51Run run;
        run.drives.write_file('C', "PUB.DAT", pub_dat(set));
        for (const std::string& name : c.outputs) run.drives.write_file('C', name, converted[name]);
        for (const std::string& name : c.inputs) run.drives.write_file('C', name, inputs[name]);
        for (const auto& [name, bytes] : c.stale) run.drives.write_file('C', name, bytes);
        run.console.keys(" ");
        EXPECT_EQ(run.run(), 0);
        EXPECT_NE(std::find(run.final_screen.begin(), run.final_screen.end(), closing_line),
                  run.final_screen.end());
        Files expected = converted;
        if (c.stale_stays) expected.insert(c.stale.begin(), c.stale.end());
        EXPECT_TRUE(run.files() == expected);  // not printed: 200 kB of cells
    }
}

// An entry under a draft's name that no run of this program left there is
// the user's: a second spelling (beside a leftover of the run, too), bytes
// that are not the start of the draft, a link to nothing, a link to a file.
// The run ends on the writing problem before it writes anything under that
// name, the entry is as it was, every input whose output is not there stays,
// and the report names the entry.
TEST(Migr51ProblemTest, AnEntryOfTheUsersUnderADraftsNameIsLeftAsItIs) {
    namespace fs = std::filesystem;
    Files converted = converted_sample();
    struct Draft {
        const char* name;
        const char* output;
        const char* problem;  // the step's writing problem
    };
    const char* writing = "There is a problem writing to the default directory.";
    const Draft drafts[] = {
        {"POEMS.TMP", "POEMS.DAT", writing},
        {"PUBSAMP.TMP", "PUBSAMP.DAT", writing},
        {"STAT.TMP", "STAT.DAT", "There is a problem with the STATUS.DAT file"}};
    const std::map<std::string, std::string> successors = {
        {"POEM.DAT", "POEMS.DAT"}, {"PUBAMP.DAT", "PUBSAMP.DAT"}, {"STATUS.DAT", "STAT.DAT"}};
    struct Entry {
        const char* what;
        std::function<std::string(const fs::path& directory, const Draft& draft)> make;
        const char* reason;
    };
    auto lower = [](std::string name) {
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    };
    const Entry entries[] = {
        {"a second spelling",
         [&](const fs::path& d, const Draft& draft) {
             std::ofstream(d / lower(draft.name)) << "the user's";
             return lower(draft.name);
         },
         "File exists"},
        {"a second spelling beside a leftover",
         [&](const fs::path& d, const Draft& draft) {
             std::ofstream(d / draft.name) << converted[draft.output].substr(0, 10);
             std::ofstream(d / lower(draft.name)) << Text(700, 'u');
             return lower(draft.name);
         },
         "File exists"},
        {"other bytes",
         [&](const fs::path& d, const Draft& draft) {
             std::ofstream(d / draft.name) << converted[draft.output].substr(0, 10) << "x";
             return std::string(draft.name);
         },
         "File exists"},
        {"a link to nothing",
         [&](const fs::path& d, const Draft& draft) {
             fs::create_symlink(d.parent_path() / "elsewhere" / draft.name, d / draft.name);
             return std::string(draft.name);
         },
         "which leads nowhere"},
        {"a link to a file",
         [&](const fs::path& d, const Draft& draft) {
             std::ofstream(d.parent_path() / "kept") << "";
             fs::create_symlink(d.parent_path() / "kept", d / draft.name);
             return std::string(draft.name);
         },
         "it is a link to"},
    };
    DataSet set = sample_data_set();
    for (const Draft& draft : drafts) {
        for (const Entry& entry : entries) {
            SCOPED_TRACE(std::string(draft.name) + " is " + entry.what);
            Migr51Run run;
            write_data_set(run.drives, set);
            fs::path directory = run.drives.root('C');
            fs::remove_all(directory.parent_path() / "elsewhere");
            fs::remove_all(directory.parent_path() / "kept");
            std::string kept = entry.make(directory, draft);
            Files before = run.files();
            auto fingerprint = [&] {
                return fs::is_symlink(directory / kept)
                           ? fs::read_symlink(directory / kept).string()
                           : run.files()[kept];
            };
            std::string kept_before = fingerprint();
            run.console.keys("  ");
            EXPECT_EQ(run.run(), 1);
            EXPECT_EQ(run.final_screen[0], draft.problem);
            EXPECT_EQ(fingerprint(), kept_before);
            EXPECT_FALSE(fs::exists(directory.parent_path() / "elsewhere"));
            if (fs::exists(directory.parent_path() / "kept")) {
                EXPECT_EQ(fs::file_size(directory.parent_path() / "kept"), 0u);
            }
            Files after = run.files();
            for (const auto& [name, bytes] : before) {
                if (after.count(name) || (name == draft.name && kept != draft.name)) continue;
                auto successor = successors.find(name);
                EXPECT_TRUE(successor != successors.end() && after.count(successor->second) &&
                            successor->second != draft.output)
                    << name << " is gone";
            }
            ASSERT_FALSE(run.report.empty());
            EXPECT_NE(run.report.back().find("creating C:\\" + std::string(draft.name) + " (" +
                                             (directory / kept).string() + ")"),
                      std::string::npos)
                << run.report.back();
            EXPECT_NE(run.report.back().find(entry.reason), std::string::npos) << run.report.back();
        }
    }
}

// An input beside an output that it does not convert to is not a leftover:
// it stays, as the program found it.
TEST(Migr51RecoveryTest, InputBesideAnOutputOfAnotherOriginStays) {
    DataSet set = sample_data_set();
    Files converted = converted_sample();
    Text other_stat = status_dat(DataSet{});
    Text other_poems = poems_dat(DataSet{{{"Another", 0}}, {}, 0, {}, 162});
    Migr51Run run;
    run.drives.write_file('C', "PUB.DAT", pub_dat(set));
    run.drives.write_file('C', "POEM.DAT", poem_dat(set));
    run.drives.write_file('C', "STATUS.DAT", status_dat(set));
    run.drives.write_file('C', "POEMS.DAT", other_poems);
    run.drives.write_file('C', "PUBSAMP.DAT", converted["PUBSAMP.DAT"]);
    run.drives.write_file('C', "STAT.DAT", other_stat);
    Files before = run.files();
    run.console.keys(" ");
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.final_screen[4],
              "The STATUS.DAT file has already been converted to the STAT.DAT file.");
    EXPECT_EQ(run.files(), before);
}

// An input beside its output that cannot even be checked against it is
// left as it is, and the run goes on as it does for a step passed over: the
// screens are those of an uninterrupted run.
TEST(Migr51RecoveryTest, InputThatCannotBeCheckedStaysAndTheRunGoesOn) {
    DataSet set = sample_data_set();
    Files converted = converted_sample();
    DataSet bad_item_row = set;
    bad_item_row.items[1].item_row = -1;
    DataSet overflowing_summary = set;
    overflowing_summary.cells.push_back({198, 1, 32760, "NONE"});
    Files converted_with_poem = converted;
    converted_with_poem["POEM.DAT"] = poem_dat(bad_item_row);
    Files converted_with_status = converted;
    converted_with_status["STATUS.DAT"] = status_dat(overflowing_summary);
    struct Case {
        const char* name;
        Files found;  // beside PUB.DAT
        Files left;
        std::vector<std::string> screen;
    };
    const Case cases[] = {
        {"POEM.DAT with an item row below 0",
         {{"POEMS.DAT", converted["POEMS.DAT"]},
          {"POEM.DAT", poem_dat(bad_item_row)},
          {"PUBAMP.DAT", pubamp_dat(set)},
          {"STATUS.DAT", status_dat(set)}},
         converted_with_poem,
         converted_screen_lines},
        {"STATUS.DAT whose summary mark would overflow",
         {{"POEMS.DAT", converted["POEMS.DAT"]},
          {"PUBSAMP.DAT", converted["PUBSAMP.DAT"]},
          {"STAT.DAT", converted["STAT.DAT"]},
          {"STATUS.DAT", status_dat(overflowing_summary)}},
         converted_with_status,
         {"The first file, POEMS.DAT, has previously been converted.", "",
          "The second file, PUBAMP.DAT, has previously been converted.", "",
          "The STATUS.DAT file has already been converted to the STAT.DAT file.", "",
          closing_line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Migr51Run run;
        run.drives.write_file('C', "PUB.DAT", pub_dat(set));
        for (const auto& [name, bytes] : c.found) run.drives.write_file('C', name, bytes);
        run.console.keys(" ");
        EXPECT_EQ(run.run(), 0);
        EXPECT_TRUE(run.console.script_done());
        EXPECT_EQ(run.final_screen, screen_of(c.screen));
        EXPECT_TRUE(run.files() == c.left);  // not printed: 200 kB of cells
    }
}

// A folder that refuses to sync a directory (EINVAL, ENOTSUP) changes
// nothing: the conversion completes with the bytes of a normal run.
TEST(Migr51ConversionTest, ARefusedDirectorySyncIsNothingToDo) {
    for (int refusal : {EINVAL, ENOTSUP}) {
        SCOPED_TRACE(refusal);
        Migr51Run run;
        write_data_set(run.drives, sample_data_set());
        run.console.keys(keys_of_a_run);
        test::RefusedDirectorySync os(run.os, refusal);
        EXPECT_EQ(run.run_on(os), 0);
        EXPECT_GT(os.refused, 0);
        EXPECT_EQ(run.final_screen, screen_of(converted_screen_lines));
        EXPECT_EQ(run.files(), converted_sample());
    }
}

}  // namespace
}  // namespace lura::migr51_test

namespace lura::migr51_test {
namespace {

// Every read of STATUS.DAT finds no memory for it.
class NoMemoryForTheStatusFile : public ForwardingOs {
  public:
    using ForwardingOs::ForwardingOs;
    int open(const std::string& path, int flags, mode_t mode) override {
        int fd = next_.open(path, flags, mode);
        if (path.ends_with("/STATUS.DAT")) status_fds_.insert(fd);
        return fd;
    }
    int close(int fd) override {
        status_fds_.erase(fd);
        return next_.close(fd);
    }
    ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override {
        if (status_fds_.count(fd)) throw std::bad_alloc();
        return next_.pread(fd, buffer, count, offset);
    }

  private:
    std::set<int> status_fds_;
};

// An allocation that fails is the run-time error "Out of memory" inside the
// trap in force, so the program's own message follows instead of an abort.
TEST(Migr51ProblemTest, NoMemoryEndsOnTheProblemScreenOfTheStep) {
    DataSet set = sample_data_set();
    Migr51Run run;
    write_data_set(run.drives, set);
    run.console.keys("  ");
    NoMemoryForTheStatusFile os(run.os);
    EXPECT_EQ(run.run_on(os), 1);
    EXPECT_EQ(run.final_screen, screen_of({"There is a problem reading the LURA 5.0 files.", "",
                                           "Hit any key to abort this program."}));
    EXPECT_EQ(run.files()["POEM.DAT"], poem_dat(set));
    EXPECT_FALSE(run.drives.exists('C', "POEMS.DAT"));
}

}  // namespace
}  // namespace lura::migr51_test

namespace lura::migr51_test {
namespace {

// POEM.DAT goes only beside exactly its conversion, length included.
TEST(Migr51RecoveryTest, InputBesideAnOutputWithARecordMoreStays) {
    DataSet set = sample_data_set();
    Files converted = converted_sample();
    Migr51Run run;
    write_data_set(run.drives, set);
    Text longer = converted["POEMS.DAT"] + Text(70, 'x');
    run.drives.write_file('C', "POEMS.DAT", longer);
    run.console.keys(" ");
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.files()["POEM.DAT"], poem_dat(set));
    EXPECT_EQ(run.files()["POEMS.DAT"], longer);
}

// A full disk: the draft being written goes, and the disk is left as the
// run found it.
TEST(Migr51ProblemTest, AFailedRunRemovesTheDraftItWasWriting) {
    for (const char* draft : {"POEMS.TMP", "PUBSAMP.TMP", "STAT.TMP"}) {
        SCOPED_TRACE(draft);
        int write = 0;
        {
            Migr51Run rehearsal;
            write_data_set(rehearsal.drives, sample_data_set());
            test::FaultyOs counting(rehearsal.os);
            rehearsal.console.keys(keys_of_a_run);
            rehearsal.run_on(counting);
            for (const test::FaultyOs::Operation& operation : counting.log()) {
                if (operation.kind == "pwrite" && operation.path.ends_with(draft)) {
                    write = operation.number;
                    break;
                }
            }
        }
        ASSERT_GT(write, 0);
        Migr51Run run;
        write_data_set(run.drives, sample_data_set());
        test::FaultyOs failing(run.os);
        failing.fail_at(write, ENOSPC);
        run.console.keys(keys_of_a_run);
        EXPECT_EQ(run.run_on(failing), 1);
        EXPECT_FALSE(run.drives.exists('C', draft));
    }
}

}  // namespace
}  // namespace lura::migr51_test
