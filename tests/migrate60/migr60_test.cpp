// MIGR6-0 in-process: the screens, the converted bytes and every ending.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/migrate60/release51_set.h"
#include "tests/support/faulty_os.h"
#include "tests/support/headless_console.h"
#include "tests/support/refused_directory_sync.h"

namespace lura::test {
namespace {

const std::vector<std::string> both_converted_before = screen_of({
    "The MIGR-6 program is now running.  Please wait.",
    "",
    "The version 5.1 PUBAMPS.DAT file has already been converted for use",
    "with version 6.0.",
    "",
    "The version 5.1 POEMS.DAT file has already been converted for use",
    "with version 6.0",
    "",
    "You are now ready to run LURA, version 6.0.",
});

// The mixed ending: step 1 finds its output in place and is passed over, step 2 converts in this
// run.
const std::vector<std::string> details_converted_before = screen_of({
    "The MIGR-6 program is now running.  Please wait.",
    "",
    "The version 5.1 PUBAMPS.DAT file has already been converted for use",
    "with version 6.0.",
    "",
    "The POEMS.DAT file has been converted to the POEM6.DAT file for use",
    "with LURA, version 6.0.",
    "",
    "You are now ready to run LURA, version 6.0.",
});

// One screen for every missing file, whichever step meets it. It does not tell how far the run
// came; the files in the outcome do.
const std::vector<std::string> missing_files = screen_of({
    "The required LURA version 5.1 files are not in the directory.",
    "Please correct the problem and rerun MIGR6-0.",
});

// The status starts at -1, which is neither of the endings the tests expect (0 and 1), so an
// outcome never filled in cannot pass for a run.
struct Outcome {
    int status = -1;
    std::vector<std::string> screen;
    Files files;
};

// Runs the program once with a script of one wait: the introduction must be up, and a space
// answers it. The drives stay the caller's, so a test can run again on what the first run left or
// look at entries the snapshot does not show.
Outcome run_on(const TempDrives& drives) {
    PosixOs os;
    HeadlessConsole console;
    console.at_wait([](const Screen& screen) { EXPECT_EQ(screen_lines(screen), introduction); })
        .keys(" ");
    Outcome outcome;
    outcome.status = run_migr60(os, drives, console);
    // Fails a run that ended without using up its script, such as one that never stopped at the
    // introduction.
    EXPECT_TRUE(console.script_done());
    outcome.screen = screen_lines(*console.last_screen());
    outcome.files = drives.snapshot('C');
    return outcome;
}

// For tests that need a single run: the drives last only for this call, and the outcome keeps its
// own snapshot of C.
Outcome run_on(const Files& files) {
    TempDrives drives;
    write_files(drives, files);
    return run_on(drives);
}

TEST(Migr60Conversion, ConvertsBothFilesByteForByteAndDeletesTheOldOnes) {
    Release51Set set;
    Outcome outcome = run_on(set.files());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.screen, both_converted);
    EXPECT_EQ(outcome.files, converted_files(set));
    // Sizes written out by hand, apart from what converted_files computes: the default set makes 4
    // detail records (940 bytes) and 6 item records (552 bytes).
    EXPECT_EQ(outcome.files["PUBAMP6.DAT"].size(), 4u * 235);
    EXPECT_EQ(outcome.files["POEM6.DAT"].size(), 6u * 92);
}

TEST(Migr60Conversion, ItemRowFollowsTheInsertAndDetailField7IsNew) {
    Release51Set set;
    // Two items, so three records with the leading one: record 3 is the item whose row is 5.
    set.item_rows = {0, 5};
    Outcome outcome = run_on(set.files());
    std::string item = record_of(outcome.files["POEM6.DAT"], 92, 3);
    EXPECT_EQ(item.substr(0, 68), record_of(set.poems_dat(), 70, 3).substr(0, 68));
    // The tail after the 68 kept bytes: two zero bytes, 20 spaces, then the row as 16 bits with
    // the low byte first, 5 being 05 00. That makes 68 + 2 + 20 + 2 = 92.
    EXPECT_EQ(item.substr(68), std::string(2, '\0') + spaces(20) + "\x05" + std::string(1, '\0'));
    // The leading record has no row to move: its 70 bytes stay together and 22 spaces fill it up
    // to 92.
    EXPECT_EQ(record_of(outcome.files["POEM6.DAT"], 92, 1),
              record_of(set.poems_dat(), 70, 1) + spaces(22));

    // Records 2, 3 and 4 held "9XYZ!", "0NONE" and "2" with a packed date.
    for (int r = 2; r <= 4; ++r) {
        std::string old = record_of(set.pubsamp_dat(), 200, r);
        std::string detail = record_of(outcome.files["PUBAMP6.DAT"], 235, r);
        SCOPED_TRACE(r);
        EXPECT_EQ(detail.substr(0, 105), old.substr(0, 105));
        // The 20 new bytes push the rest of the old record from offset 105 to 125. With the 15 new
        // bytes at the end, 105 + 20 + 95 + 15 = 235.
        EXPECT_EQ(detail.substr(105, 20), spaces(20));
        EXPECT_EQ(detail.substr(125, 95), old.substr(105, 95));
        // Part of the range just compared, old offset 195 moved on by 20. Checked by itself so
        // that a failure points at the last five old bytes.
        EXPECT_EQ(detail.substr(215, 5), old.substr(195, 5));
        // The same in all three records although their old contents differ: the new field is a
        // fixed default, not a copy.
        EXPECT_EQ(detail.substr(220), "0NONE" + spaces(10));
    }
}

TEST(Migr60Conversion, OutputSizesFollowTheLastIndexes) {
    // Both files hold one record more than the number given: index 161 makes 162 detail records
    // (38070 bytes), and 199 items make 200 item records (18400 bytes).
    struct Case {
        int16_t last_publisher_index;
        int item_count;
    } cases[] = {{0, 1}, {1, 2}, {161, 199}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_publisher_index);
        Release51Set set;
        set.last_publisher_index = c.last_publisher_index;
        set.item_rows.assign(static_cast<size_t>(c.item_count), 0);
        // Rows run down from 198 while items count up, so a conversion that wrote an item's
        // position in place of its row would differ from the expected bytes.
        for (int e = 0; e < c.item_count; ++e) set.item_rows[e] = static_cast<int16_t>(198 - e);
        Outcome outcome = run_on(set.files());
        EXPECT_EQ(outcome.screen, both_converted);
        EXPECT_EQ(outcome.files["PUBAMP6.DAT"].size(), (c.last_publisher_index + 1) * 235u);
        EXPECT_EQ(outcome.files["POEM6.DAT"].size(), (c.item_count + 1) * 92u);
        EXPECT_EQ(outcome.files, converted_files(set));
    }
}

// The first run deletes both old files, so the second has just the new names to go by. Both runs
// must share the same drives.
TEST(Migr60Conversion, SecondRunReportsBothConvertedAndChangesNothing) {
    TempDrives drives;
    Release51Set set;
    set.write(drives);
    run_on(drives);
    Outcome second = run_on(drives);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.screen, both_converted_before);
    EXPECT_EQ(second.files, converted_files(set));
}

// Release-6 files that are not the conversion of the release-5.1 files beside
// them, as a fresh data set of LURAI: the old files stay.
TEST(Migr60Conversion, OutputsPresentFromElsewhereKeepEveryFile) {
    Release51Set set;
    Files files = set.files();
    // Whole records of the new lengths, but 162 and 2 of them where this set converts to 4 and 6,
    // and with other bytes.
    files["PUBAMP6.DAT"] = std::string(162 * 235, 'x');
    files["POEM6.DAT"] = std::string(2 * 92, 'y');
    Outcome outcome = run_on(files);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.screen, both_converted_before);
    EXPECT_EQ(outcome.files, files);
}

// With PUBSAMP.DAT gone there is nothing to compare PUBAMP6.DAT with: its presence alone passes
// over step 1. The x bytes show that it is neither rejected nor rewritten.
TEST(Migr60Conversion, OnlyTheItemFileLeftIsConverted) {
    Release51Set set;
    Files files = set.files();
    files.erase("PUBSAMP.DAT");
    files["PUBAMP6.DAT"] = std::string(4 * 235, 'x');
    Outcome outcome = run_on(files);
    EXPECT_EQ(outcome.screen, details_converted_before);
    Files expected = converted_files(set);
    expected["PUBAMP6.DAT"] = files["PUBAMP6.DAT"];
    EXPECT_EQ(outcome.files, expected);
}

TEST(Migr60MissingFiles, EndsWithNothingChanged) {
    for (const char* missing : {"PUB.DAT", "PUBSAMP.DAT"}) {
        SCOPED_TRACE(missing);
        // Built anew on each pass, so that exactly one file is missing at a time.
        Files files = Release51Set{}.files();
        files.erase(missing);
        Outcome outcome = run_on(files);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.screen, missing_files);
        // No PUBSAMP.DAT made by opening it, no PUBAMP6.DAT and no POEM6.DAT.
        EXPECT_EQ(outcome.files, files);
    }
}

// Step 1 is complete before POEMS.DAT is missed, and it is not undone: PUBSAMP.DAT is gone and
// PUBAMP6.DAT stays, though the screen is the same as when nothing was changed.
TEST(Migr60MissingFiles, ItemFileMissingAfterTheDetailConversion) {
    Release51Set set;
    Files files = set.files();
    files.erase("POEMS.DAT");
    Outcome outcome = run_on(files);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.screen, missing_files);
    Files expected = converted_files(set);
    expected.erase("POEM6.DAT");
    EXPECT_EQ(outcome.files, expected);
}

// What a run cut short leaves: each old file beside its finished conversion,
// and files in progress. The next run ends as an uninterrupted one.
TEST(Migr60Recovery, OldFilesBesideTheirConversionsAreDeleted) {
    Release51Set set;
    Files files = set.files();
    Files converted = converted_files(set);
    files["PUBAMP6.DAT"] = converted["PUBAMP6.DAT"];
    files["POEM6.DAT"] = converted["POEM6.DAT"];
    // Named like drafts beside finished files this run does not write: the
    // user's own, which stay.
    files["PUBAMP6.TMP"] = std::string(10, 'z');
    files["POEM6.TMP"] = std::string(10, 'z');
    Outcome outcome = run_on(files);
    // The screen speaks of conversions made before, although this run still deletes both old
    // files.
    EXPECT_EQ(outcome.screen, both_converted_before);
    converted["PUBAMP6.TMP"] = files["PUBAMP6.TMP"];
    converted["POEM6.TMP"] = files["POEM6.TMP"];
    EXPECT_EQ(outcome.files, converted);
}

// What a run cut short left: none, a part or all of each draft.
TEST(Migr60Recovery, FilesInProgressAreWrittenAnew) {
    Release51Set set;
    Files converted = converted_files(set);
    // The detail draft holds 0 bytes, 242 (one record and 7 bytes) or all 940. The item draft gets
    // half as many: 0, 121 or 470 of its 552.
    for (size_t details : {size_t{0}, size_t{235 + 7}, converted["PUBAMP6.DAT"].size()}) {
        Files files = set.files();
        files["PUBAMP6.TMP"] = converted["PUBAMP6.DAT"].substr(0, details);
        files["POEM6.TMP"] = converted["POEM6.DAT"].substr(0, details / 2);
        Outcome outcome = run_on(files);
        EXPECT_EQ(outcome.screen, both_converted);
        // The expected set has no .TMP names, so this also proves that both drafts are gone.
        EXPECT_EQ(outcome.files, converted);
    }
}

// An entry under a draft's name that no run left there is the user's: it
// stays as it is, and the run ends on the writing problem with the old file
// of that step in place.
TEST(Migr60Recovery, AnEntryOfTheUsersUnderADraftsNameIsLeftAsItIs) {
    namespace fs = std::filesystem;
    Release51Set set;
    Files converted = converted_files(set);
    const std::vector<std::string> writing_problem =
        screen_of({"There is a problem writing to the default directory.",
                   "Please correct the problem and rerun MIGR6-0.", ""});
    // The twin is the draft's name in other letter case. It must stop the run just as an entry
    // under the exact name does. The output supplies the bytes for a believable unfinished draft.
    struct Draft {
        const char* name;
        const char* twin;
        const char* old_file;
        const char* output;
    };
    for (const Draft& draft : {Draft{"PUBAMP6.TMP", "pubamp6.tmp", "PUBSAMP.DAT", "PUBAMP6.DAT"},
                               Draft{"POEM6.TMP", "Poem6.tmp", "POEMS.DAT", "POEM6.DAT"}}) {
        const std::function<void(const fs::path&)> entries[] = {
            [&](const fs::path& d) { std::ofstream(d / draft.twin) << "the user's"; },
            [&](const fs::path& d) {
                // These five bytes are a true beginning of the output, as a run cut short could
                // leave. The twin beside them is what must end the run.
                std::ofstream(d / draft.name) << converted[draft.output].substr(0, 5);
                std::ofstream(d / draft.twin) << "the user's";
            },
            [&](const fs::path& d) { std::ofstream(d / draft.name) << "the user's"; },
            [&](const fs::path& d) {
                // A link to a place that does not exist. A run that wrote through it would put
                // data outside C, hence the later check for "elsewhere".
                fs::create_symlink(d.parent_path() / "elsewhere" / draft.name, d / draft.name);
            },
        };
        for (const auto& make : entries) {
            SCOPED_TRACE(std::string(draft.name) + ", entry " + std::to_string(&make - entries));
            TempDrives drives;
            write_files(drives, set.files());
            fs::path directory = drives.root('C');
            make(directory);
            std::map<std::string, std::string> before;
            for (const auto& entry : fs::directory_iterator(directory)) {
                std::string name = entry.path().filename().string();
                // A link is recorded by its target, since a dangling one has no contents to read.
                before[name] = fs::is_symlink(entry.path())
                                   ? fs::read_symlink(entry.path()).string()
                                   : drives.snapshot('C')[name];
            }
            Outcome outcome = run_on(drives);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.screen, writing_problem);
            EXPECT_FALSE(fs::exists(directory.parent_path() / "elsewhere"));
            EXPECT_TRUE(outcome.files.count(draft.old_file));
            for (const auto& [name, what] : before) {
                // A name may be gone, such as PUBSAMP.DAT when the run gets as far as POEM6.TMP.
                // symlink_status looks at the link itself, so a dangling link still counts as
                // present and is compared.
                if (name == draft.old_file || !fs::exists(fs::symlink_status(directory / name))) {
                    continue;
                }
                std::string now = fs::is_symlink(directory / name)
                                      ? fs::read_symlink(directory / name).string()
                                      : outcome.files[name];
                EXPECT_EQ(now, what) << name;
            }
        }
    }
}

TEST(Migr60Recovery, AnOldFileWithAnotherConversionStays) {
    Release51Set set;
    Files files = set.files();
    Files converted = converted_files(set);
    files["PUBAMP6.DAT"] = converted["PUBAMP6.DAT"];
    // One bit in the last of the four records, at byte 715. The length stays right, so just a
    // comparison of contents up to the end can tell the file from the true conversion.
    files["PUBAMP6.DAT"][3 * 235 + 10] ^= 1;
    files["POEM6.DAT"] = converted["POEM6.DAT"];
    files["POEM6.DAT"][92] ^= 1;
    Outcome outcome = run_on(files);
    EXPECT_EQ(outcome.screen, both_converted_before);
    EXPECT_EQ(outcome.files, files);
}

// A folder that refuses to sync a directory (EINVAL, ENOTSUP) changes
// nothing: the conversion completes with the bytes of a normal run.
TEST(Migr60ConversionTest, ARefusedDirectorySyncIsNothingToDo) {
    const Release51Set set;
    for (int refusal : {EINVAL, ENOTSUP}) {
        SCOPED_TRACE(refusal);
        TempDrives drives;
        set.write(drives);
        PosixOs real;
        RefusedDirectorySync os(real, refusal);
        HeadlessConsole console;
        console.keys(" ");
        EXPECT_EQ(run_migr60(os, drives, console), 0);
        // Without this the test would pass even if the run never asked for a directory sync.
        EXPECT_GT(os.refused, 0);
        EXPECT_EQ(drives.snapshot('C'), converted_files(set));
        EXPECT_EQ(screen_lines(*console.last_screen())[2],
                  "The PUBSAMP.DAT file has been converted to the PUBAMP6.DAT file for use");
    }
}

}  // namespace
}  // namespace lura::test

namespace lura::test {
namespace {

// The old file goes only beside exactly its conversion, length included: a
// last publisher index below 0 converts no record, so a PUBAMP6.DAT of
// option E is no conversion of it, and a POEM6.DAT with a record more is
// none of its POEMS.DAT.
TEST(Migr60Recovery, AnOldFileStaysBesideANewFileThatIsMoreThanItsConversion) {
    Release51Set set;
    set.last_publisher_index = -1;
    Files files = set.files();
    // Index -1 gives (-1 + 1) * 235 = 0 bytes of conversion, which any file begins with. Only the
    // length tells these 38070 bytes apart.
    files["PUBAMP6.DAT"] = std::string(162 * 235, ' ');
    // The first 552 bytes match exactly; the seventh record is the whole difference.
    files["POEM6.DAT"] = converted_files(set)["POEM6.DAT"] + std::string(92, 'x');
    Outcome outcome = run_on(files);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.screen, both_converted_before);
    EXPECT_EQ(outcome.files, files);
}

TEST(Migr60Recovery, ADraftThatCannotBeReplacedEndsOnTheWritingProblem) {
    Release51Set set;
    TempDrives drives;
    write_files(drives, set.files());
    // A directory cannot be opened for writing as a file, so step 1 fails before any old file is
    // touched.
    std::filesystem::create_directory(drives.root('C') / "PUBAMP6.TMP");
    Outcome outcome = run_on(drives);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.screen, screen_of({"There is a problem writing to the default directory.",
                                         "Please correct the problem and rerun MIGR6-0.", ""}));
    EXPECT_EQ(outcome.files, set.files());
    // Checked on the disk because the snapshot lists files and leaves the directory out.
    EXPECT_TRUE(std::filesystem::is_directory(drives.root('C') / "PUBAMP6.TMP"));
}

// A full disk: the draft that was being written goes, and the disk is left
// as the run found it.
TEST(Migr60Recovery, AFailedRunRemovesTheDraftItWasWriting) {
    Release51Set set;
    for (const char* draft : {"PUBAMP6.TMP", "POEM6.TMP"}) {
        SCOPED_TRACE(draft);
        TempDrives drives;
        write_files(drives, set.files());
        PosixOs real;
        // A run without faults numbers the operations, and the first write to the draft gives the
        // number to fail. This holds only while a second run on the same files does the same
        // operations in the same order.
        FaultyOs counting(real);
        run_migr60(counting, drives);
        int write = 0;
        for (const FaultyOs::Operation& operation : counting.log()) {
            if (operation.kind == "pwrite" && operation.path.ends_with(draft)) {
                write = operation.number;
                break;
            }
        }
        // Zero means that no write to this draft was logged, and the second run would then have no
        // operation to fail.
        ASSERT_GT(write, 0);
        TempDrives failing_drives;
        write_files(failing_drives, set.files());
        FaultyOs failing(real);
        // Just this one operation fails, so the removal of the draft that follows can succeed.
        failing.fail_at(write, ENOSPC);
        EXPECT_EQ(run_migr60(failing, failing_drives), 1);
        EXPECT_FALSE(failing_drives.exists('C', draft));
    }
}

}  // namespace
}  // namespace lura::test
