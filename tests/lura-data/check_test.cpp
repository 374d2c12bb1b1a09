// lura-data check on sets broken one way each, and on hostile files that
// must give findings or a clear error, never a crash or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <random>

#include "tests/lura-data/lura_data_run.h"
#include "tests/migrate51/data_set50.h"
#include "tests/setup/fresh_data_set.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/faulty_os.h"

namespace lura::lura_data_test {
namespace {

using Json = nlohmann::json;
using Files = std::map<std::string, std::string>;

const fresh_data_set::RunDates dates = fresh_data_set::dates_of("03-05-2027");

// Pads to 40 bytes, the record length of NAME.DAT, so that records built one after another stay on
// their 40-byte boundaries.
Text name_record(const Text& text) { return fixed_text(text, 40); }

// A complete release-6 set as LURAI makes it, NAME.DAT with five records.
Files clean_set() {
    // Record 1 is laid out by byte offset, and the cases below patch it by those offsets:
    // configuration code at 0, category count (an int16) at 3, deletion flag at 5 and seven slot
    // marks from 6. A "1" put at offset 7 therefore gives the marks 0100000. Record 2 has a
    // 30-byte name and then its screen column, 36 for "Welcome".
    return {
        {"NAME.DAT", name_record("BPA" + encode_int16(0) + "N0000000") +
                         name_record(fixed_text("Welcome", 30) + encode_int16(36)) +
                         name_record("") + name_record("") + name_record("")},
        {"POEM6.DAT", fresh_data_set::item_file(dates)},
        {"PUB.DAT", fresh_data_set::publisher_file()},
        {"PUBAMP6.DAT", fresh_data_set::detail_file()},
        {"REMIND.DAT", fresh_data_set::reminder_file(dates)},
        {"STAT.DAT", fresh_data_set::status_matrix(dates)},
    };
}

// The files go straight into the directory in binary mode, zero bytes included, under exactly the
// names given. That lets a test store a lower-case name or leave a file out of the set.
void write_set(const std::filesystem::path& dir, const Files& files) {
    for (const auto& [name, bytes] : files) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
}

// Overwrites in place: as long as the bytes fit, the file keeps its length and the records after
// them do not move. An offset beyond the end throws std::out_of_range, so a case aimed past its
// file fails loudly.
void put(Text& file, size_t at, const Text& bytes) { file.replace(at, bytes.size(), bytes); }

// Offsets of record n (from 1) in a file of record length `length`.
size_t at(int length, int record, int byte = 1) {
    // Records and bytes count from 1, as the findings do, while the result counts from 0 for put.
    // For example, at(92, 2, 91) is 92 + 90 = 182, the last two bytes of a 184-byte POEM6.DAT,
    // where the item row is stored.
    return static_cast<size_t>(record - 1) * length + byte - 1;
}

// A PUB.DAT of count publishers in 63-byte records. The header holds the last index, not the
// count, so 163 publishers store 162 and none store -1, which is a valid file of no entries.
Text publishers(int count) {
    Text file = encode_int16(static_cast<int16_t>(count - 1)) + spaces(61);
    // Each record is 60 bytes of name, one flag byte and a two-byte integer, 63 in all like the
    // header's 2 + 61.
    for (int p = 0; p < count; ++p)
        file += fixed_text("Pub " + std::to_string(p), 60) + "Y" + encode_int16(0);
    return file;
}

// One way to spoil a clean set, with the whole text that check must then print. The finding leaves
// out its last newline, and it holds two lines where one change breaks two rules.
struct BrokenSet {
    const char* name;
    std::function<void(Files&)> break_it;
    std::string finding;
};

// A case shows as its name: gtest would otherwise print the bytes of each
// case into every test program's start.
void PrintTo(const BrokenSet& set, std::ostream* out) { *out << set.name; }

// Each case starts from its own clean set and should break nothing but its own rule, since the
// whole output is compared. Header arithmetic in the texts: a last index of 5 means six entries, 0
// to 5, which follow the header as records 2 to 7. A reminder header is a count instead, so the
// same 5 means records 2 to 6.
const BrokenSet broken_sets[] = {
    {"RecordCutShort", [](Files& f) { f["POEM6.DAT"] += "x"; },
     "POEM6.DAT record 3: cut short: 1 of 92 bytes (the file's length, 185, is not a whole "
     "number of records)"},
    {"HeaderPastTheEnd", [](Files& f) { put(f["POEM6.DAT"], 0, encode_int16(5)); },
     "POEM6.DAT record 1: last index 5 describes records 2 to 7, but the file has 2 records"},
    {"HeaderPastTheEndOfOneRecord",
     [](Files& f) {
         // The clean file has two records, 184 bytes. Cutting it to 92 leaves just the header,
         // which also tests the singular "1 record" in the message.
         f["POEM6.DAT"].resize(92);
         put(f["POEM6.DAT"], 0, encode_int16(5));
     },
     "POEM6.DAT record 1: last index 5 describes records 2 to 7, but the file has 1 record"},
    {"LastIndexBelowNoEntries", [](Files& f) { put(f["POEM6.DAT"], 0, encode_int16(-2)); },
     "POEM6.DAT record 1: last index -2 is below -1"},
    {"ReminderCountBelowNoReminders", [](Files& f) { put(f["REMIND.DAT"], 0, encode_int16(-1)); },
     "REMIND.DAT record 1: reminder count -1 is below 0"},
    {"ItemRowOutsideTheMatrix",
     [](Files& f) { put(f["POEM6.DAT"], at(92, 2, 91), encode_int16(201)); },
     "POEM6.DAT record 2: item row 201 is outside 0 to 200"},
    {"ItemOnTheSummaryRow", [](Files& f) { put(f["POEM6.DAT"], at(92, 2, 91), encode_int16(198)); },
     "POEM6.DAT record 2: item row 198 is the summary row of the status matrix"},
    {"TwoItemsOnOneRow",
     [](Files& f) {
         // The last index goes up to 1 so that the header still agrees with the file once the item
         // is copied. The copy keeps row 0, so the shared row is what remains wrong.
         put(f["POEM6.DAT"], 0, encode_int16(1));
         f["POEM6.DAT"] += f["POEM6.DAT"].substr(92, 92);
     },
     "POEM6.DAT record 3: item row 0 is also the row of record 2"},
    {"ItemDateNotThatOfItsDateCell", [](Files& f) { put(f["POEM6.DAT"], at(92, 2, 61), "NONE"); },
     "POEM6.DAT record 2: item date NONE differs from the date cell of row 0 (STAT.DAT record "
     "163: 2027-03-05)"},
    {"DateOfNoCalendar",
     [](Files& f) { put(f["POEM6.DAT"], at(92, 2, 65), Text("\x0d\x01\xea\x07", 4)); },
     "POEM6.DAT record 2: second item date is neither NONE nor a valid packed date (bytes "
     "0d01ea07)"},
    {"CellDateOfZeroBytes",
     [](Files& f) { put(f["STAT.DAT"], at(6, 5), encode_int16(3) + Text(4, '\0')); },
     "STAT.DAT record 5: cell date of row 0, column 4 is neither NONE nor a valid packed date "
     "(bytes 00000000)"},
    {"MoreThan162Publishers",
     [](Files& f) {
         // The clean PUBAMP6.DAT already has 162 records. Adding one keeps a detail for each of
         // the 163 publishers, so the two findings are about the limit of 162 and not about
         // missing details.
         f["PUB.DAT"] = publishers(163);
         f["PUBAMP6.DAT"] += f["PUBAMP6.DAT"].substr(0, 235);
     },
     "PUB.DAT record 1: 163 publishers, more than 162\n"
     "PUBAMP6.DAT: 163 records, more than the 162 publisher slots"},
    {"FewerDetailsThanPublishers",
     [](Files& f) {
         // Two publishers against a single 235-byte detail record. The plural wording is tested
         // here and the singular in the next case.
         f["PUB.DAT"] = publishers(2);
         f["PUBAMP6.DAT"].resize(235);
     },
     "PUBAMP6.DAT: 1 record for the 2 publishers of PUB.DAT"},
    {"NoDetailForTheOnePublisher",
     [](Files& f) {
         // PUBAMP6.DAT has no header record, so clearing it is not reported as an empty file. The
         // lack shows through the publisher count of PUB.DAT instead.
         f["PUB.DAT"] = publishers(1);
         f["PUBAMP6.DAT"].clear();
     },
     "PUBAMP6.DAT: 0 records for the 1 publisher of PUB.DAT"},
    {"ReminderCountPastTheEnd", [](Files& f) { put(f["REMIND.DAT"], 0, encode_int16(5)); },
     "REMIND.DAT record 1: reminder count 5 describes records 2 to 6, but the file has 2 "
     "records"},
    {"ConfigurationCodeOutOfItsValues", [](Files& f) { put(f["NAME.DAT"], 0, "E"); },
     "NAME.DAT record 1: computer configuration code \"E\" is not one of ABCD"},
    {"CategoryCountOutOfItsValues", [](Files& f) { put(f["NAME.DAT"], 3, encode_int16(9)); },
     "NAME.DAT record 1: category count 9 is outside 0 to 7"},
    {"FrontScreenColumnNotThatOfTheName",
     [](Files& f) { put(f["NAME.DAT"], at(40, 2, 31), encode_int16(20)); },
     "NAME.DAT record 2: front-screen column 20 does not match the name \"Welcome\", which "
     "gives 24 to 36"},
    {"FrontScreenColumnOfALongerName",
     [](Files& f) { put(f["NAME.DAT"], at(40, 2, 31), encode_int16(37)); },
     "NAME.DAT record 2: front-screen column 37 does not match the name \"Welcome\", which "
     "gives 24 to 36"},
    {"FrontScreenNameBlank", [](Files& f) { put(f["NAME.DAT"], at(40, 2, 1), spaces(30)); },
     "NAME.DAT record 2: the front-screen name is blank; LURAI stores \"Welcome\" for none"},
    {"FrontScreenSpareNotSpaces", [](Files& f) { put(f["NAME.DAT"], at(40, 2, 33), "x"); },
     "NAME.DAT record 2: bytes 33 to 40 hold \"x\" (7820202020202020), where LURAI writes "
     "spaces"},
    {"SignatureBeyondWhatCanBeTyped", [](Files& f) { put(f["NAME.DAT"], at(40, 3, 31), "Esq."); },
     "NAME.DAT record 3: bytes 31 to 40 hold \"Esq.\" (4573712e202020202020), where LURAI "
     "writes spaces"},
    {"StateInLowerCase", [](Files& f) { put(f["NAME.DAT"], at(40, 5, 29), "Il"); },
     "NAME.DAT record 5: state \"Il\" is in lower case, which LURAI never stores"},
    {"CategorySpareNotSpaces",
     [](Files& f) { f["NAME.DAT"] += name_record(fixed_text("Fem", 35) + "ab"); },
     "NAME.DAT record 6: bytes 36 to 40 hold \"ab\" (6162202020), where LURAI writes spaces"},
    {"DeletionFlagDisagreesWithItsSlots", [](Files& f) { put(f["NAME.DAT"], 7, "1"); },
     "NAME.DAT record 1: category deletion flag N, though the slot deletion marks "
     "\"0100000\" mark a deleted category"},
    {"MoreThan162DetailRecords",
     [](Files& f) { f["PUBAMP6.DAT"] += f["PUBAMP6.DAT"].substr(0, 235); },
     "PUBAMP6.DAT: 163 records, more than the 162 publisher slots"},
    {"ReminderDateNotOfItsForm", [](Files& f) { put(f["REMIND.DAT"], at(69, 2), "2027-03-0"); },
     "REMIND.DAT record 2: reminder date \"2027-03-0\" is not a date of the form YYYYMM-DD"},
    {"ReminderDateOfNoCalendar", [](Files& f) { put(f["REMIND.DAT"], at(69, 2), "202702-30"); },
     "REMIND.DAT record 2: reminder date \"202702-30\" is not a date of the form YYYYMM-DD"},
    {"Release50FileBesideRelease6", [](Files& f) { f["STATUS.DAT"] = f["STAT.DAT"]; },
     "STATUS.DAT: a file of release 5.0 beside a release-6 set"},
    {"EmptyItemFile", [](Files& f) { f["POEM6.DAT"].clear(); },
     "POEM6.DAT: empty: there is no header record"},
};

// The parameter is one row of broken_sets, so each way of breaking a set runs and fails as a test
// of its own.
class BrokenSetCheck : public ::testing::TestWithParam<BrokenSet> {};

// Comparing the whole output, not searching it, makes a second finding caused by the same change
// fail the test as well.
TEST_P(BrokenSetCheck, GivesItsOneFinding) {
    test::TempDrives drives;
    Files files = clean_set();
    GetParam().break_it(files);
    write_set(drives.root('C'), files);
    ToolResult check = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(check.out, GetParam().finding + "\n");
    EXPECT_EQ(check.status, 1) << check.err;
}

// The case name becomes part of the test's name, so a new row needs a name unlike the others and
// made of characters gtest allows there.
INSTANTIATE_TEST_SUITE_P(Findings, BrokenSetCheck, ::testing::ValuesIn(broken_sets),
                         [](const auto& info) { return std::string(info.param.name); });

// A release-5.0 set that the upgrade would turn into one that check
// rejects, one way each.
struct BrokenRelease50Set {
    // Two hooks are needed because the faults lie at two levels: break_it changes the data set
    // while it is still items and cells, and cut changes the encoded files, which is the place to
    // shorten one. A case leaves the hook it does not need empty.
    const char* name;
    std::function<void(migr51_test::DataSet&)> break_it;
    std::function<void(Files&)> cut;
    std::string finding;
};

void PrintTo(const BrokenRelease50Set& set, std::ostream* out) { *out << set.name; }

// Matrix records here follow row * 163 + column + 1. The date cell of row 1 is in column 162, so
// it is record 163 + 162 + 1 = 326. Cutting STATUS.DAT to 6 * 300 bytes leaves 300 whole cells, so
// that record lies past the end without any record being cut short.
const BrokenRelease50Set broken_release50_sets[] = {
    {"DateCellOfZeroBytes",
     [](migr51_test::DataSet& set) {
         // A cell is given as row, column, value and date. The four zero bytes are neither NONE
         // nor a packed date.
         set.cells.push_back({1, 162, 0, Text(4, '\0')});
     },
     [](Files&) {},
     "STATUS.DAT record 326: the date cell of item row 1 holds zero bytes, which the upgrade "
     "would make the item's date"},
    {"ItemRowOutsideTheFile", [](migr51_test::DataSet&) {},
     [](Files& f) { f["STATUS.DAT"].resize(6 * 300); },
     "POEM.DAT record 3: the date cell of item row 1 (STATUS.DAT record 326) lies past the end "
     "of STATUS.DAT"},
    {"SummaryMarkPast32767",
     [](migr51_test::DataSet& set) {
         // Row 198 is the summary row, and column 1 of it is record 198 * 163 + 1 + 1 = 32276.
         // With the mark of 10 its value would become 32770, three more than an int16 can hold.
         set.cells.push_back({198, 1, 32760, "NONE"});
     },
     [](Files&) {},
     "STATUS.DAT record 32276: the summary cell of column 1 holds 32760, which the mark of 10 "
     "would take past 32767"},
};

class BrokenRelease50SetCheck : public ::testing::TestWithParam<BrokenRelease50Set> {};

// The order matters: break_it has to run before the set is encoded, or its change would not reach
// the files, and cut after it, when there are bytes to cut.
TEST_P(BrokenRelease50SetCheck, GivesItsOneFinding) {
    test::TempDrives drives;
    migr51_test::DataSet set = migr51_test::sample_data_set();
    GetParam().break_it(set);
    Files files = {{"POEM.DAT", migr51_test::poem_dat(set)},
                   {"PUB.DAT", migr51_test::pub_dat(set)},
                   {"PUBAMP.DAT", migr51_test::pubamp_dat(set)},
                   {"STATUS.DAT", migr51_test::status_dat(set)}};
    GetParam().cut(files);
    write_set(drives.root('C'), files);
    ToolResult check = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(check.out, GetParam().finding + "\n");
    EXPECT_EQ(check.status, 1) << check.err;
}

INSTANTIATE_TEST_SUITE_P(Findings, BrokenRelease50SetCheck,
                         ::testing::ValuesIn(broken_release50_sets),
                         [](const auto& info) { return std::string(info.param.name); });

// The upgrade stops where the conversion would overflow, and says which cell
// makes it, not only that something is wrong.
TEST(Check, UpgradeRefusesASummaryValueTheMarkTakesPast32767NamingTheCell) {
    // Drive B: gives the backup a place outside the data directory, so the snapshots of C: compare
    // the data files alone.
    test::TempDrives drives("CB");
    migr51_test::DataSet set = migr51_test::sample_data_set();
    set.cells.push_back({198, 1, 32760, "NONE"});
    migr51_test::write_data_set(drives, set);
    Files before = drives.snapshot('C');
    std::string backup = (drives.root('B') / "backup").string();
    ToolResult upgrade =
        run_lura_data({"upgrade", ".", "--yes", "--backup-dir", backup}, drives.root('C'));
    EXPECT_EQ(upgrade.status, 1);
    EXPECT_NE(upgrade.err.find(
                  ": The summary cell of column 1 (STATUS.DAT record 32276) holds 32760: the "
                  "summary mark that the upgrade adds to it, 10 for the 6 in its column, would "
                  "take it past 32767, the largest value a cell holds. Nothing was changed.\n"),
              std::string::npos)
        << upgrade.err;
    // The refusal has to come before anything is written: the data files are unchanged and not
    // even the backup directory has been made.
    EXPECT_EQ(drives.snapshot('C'), before);
    EXPECT_FALSE(std::filesystem::exists(backup));
}

// An item whose row lies above the last item index, as rows left free by
// deleted items allow: no summary mark counts its 6, before the upgrade or
// after it, and that is worth a note, not an error.
TEST(Check, ASixAboveTheLastItemIndexIsANoteOfItsOwn) {
    // The added item is the third, so it has index 2 and is record 4 of POEM.DAT, but it sits on
    // row 5. Its 6 in column 0 is matrix record 5 * 163 + 0 + 1 = 816, beyond rows 0 to 2 that the
    // last item index covers.
    test::TempDrives drives("CB");
    migr51_test::DataSet set = migr51_test::sample_data_set();
    set.items.push_back({"Late", 5});
    set.cells.push_back({5, 0, 6, "NONE"});
    migr51_test::write_data_set(drives, set);
    ToolResult before = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(before.out,
              "STATUS.DAT record 816: note: a 6 in row 5, column 0, the row of POEM.DAT record 4, "
              "above the last item index 2: no summary mark counts it\n");
    EXPECT_EQ(before.status, 0);
    std::string backup = (drives.root('B') / "backup").string();
    ToolResult upgrade =
        run_lura_data({"upgrade", ".", "--yes", "--backup-dir", backup}, drives.root('C'));
    ASSERT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
    ToolResult after = run_lura_data({"check"}, drives.root('C'));
    // The same note must come back after the upgrade with just the file names changed, which shows
    // that the conversion moved neither the row nor the cell. Status 0 both times shows that a
    // note does not fail the check.
    EXPECT_EQ(after.out,
              "STAT.DAT record 816: note: a 6 in row 5, column 0, the row of POEM6.DAT record 4, "
              "above the last item index 2: no summary mark counts it\n");
    EXPECT_EQ(after.status, 0);
}

// Record after record breaking one rule is one line, in the place of the
// first, with the records' count; a rule broken in fewer records, or any
// rule with --all, gives a line each.
TEST(Check, ManyRecordsBreakingOneRuleAreOneLineUnlessAll) {
    migr51_test::DataSet set = migr51_test::sample_data_set();
    // These items become records 4 to 13, after the two of the sample set. Eight of them repeat
    // row 0 of record 2 (records 4 to 9, 11 and 12), enough to be drawn together, while the two
    // with row 250 (records 10 and 13) are too few.
    for (int16_t row : {0, 0, 0, 0, 0, 0, 250, 0, 0, 250}) set.items.push_back({"Again", row});
    test::TempDrives drives;
    write_set(drives.root('C'), {{"POEM.DAT", migr51_test::poem_dat(set)},
                                 {"PUB.DAT", migr51_test::pub_dat(set)},
                                 {"PUBAMP.DAT", migr51_test::pubamp_dat(set)},
                                 {"STATUS.DAT", migr51_test::status_dat(set)}});
    std::string every_line;
    // Builds what --all must print, in record order. The second row 250 is reported as out of
    // range and not also as a repeat of the first.
    for (int record = 4; record <= 13; ++record) {
        every_line += "POEM.DAT record " + std::to_string(record) +
                      (record == 10 || record == 13 ? ": item row 250 is outside 0 to 200\n"
                                                    : ": item row 0 is also the row of record 2\n");
    }
    ToolResult summarised = run_lura_data({"check"}, drives.root('C'));
    // The span "4 to 12" encloses record 10, which breaks another rule, so the count of 8 is
    // needed to tell how many records in it are meant. The line stands where record 4 would, ahead
    // of record 10.
    EXPECT_EQ(summarised.out,
              "POEM.DAT records 4 to 12: item row is also the row of an earlier record (8 "
              "records; lura-data check --all shows each)\n"
              "POEM.DAT record 10: item row 250 is outside 0 to 200\n"
              "POEM.DAT record 13: item row 250 is outside 0 to 200\n");
    EXPECT_EQ(summarised.status, 1);
    ToolResult all = run_lura_data({"check", "--all"}, drives.root('C'));
    EXPECT_EQ(all.out, every_line);
    EXPECT_EQ(all.status, 1);
}

// An item file longer than check reads at a time: its items are checked
// across the pieces it is read in, and a read that fails anywhere in it makes
// the file unreadable, with no finding but that, as a file read whole.
TEST(Check, AnItemFileReadInPiecesGivesWhatItGaveReadWhole) {
    // The numbers below follow from this: a header and 2500 items make 2501 whole records, 230092
    // bytes, and the 10 spaces at the end make 230102 and start record 2502.
    constexpr int items = 2500;
    HeaderRecord header;
    header.value = items - 1;
    Text item_file = header.encode(ItemRecord::record_length);
    for (int item = 0; item < items; ++item) {
        ItemRecord record = test_item(dates.item_date);
        // Item 2399, counted from 0, is record 2401. Being late in the file, it shows that record
        // numbers stay right after the first piece, and the other 2498 items after record 2 all
        // repeat its row 0.
        if (item == 2399) record.item_row = 250;
        item_file += record.encode();
    }
    item_file += Text(10, ' ');
    Files files = clean_set();
    files["POEM6.DAT"] = item_file;
    test::TempDrives drives;
    write_set(drives.root('C'), files);
    std::string directory = drives.root('C').string();
    PosixOs posix;
    // With no failure set, this wrapper just records the operations of a good run. The loop below
    // then repeats the run once for each open or read of POEM6.DAT, failing that one.
    test::FaultyOs counting(posix);
    ToolResult clean = run_lura_data_on(counting, {"check", directory});
    EXPECT_EQ(clean.out,
              "POEM6.DAT record 2502: cut short: 10 of 92 bytes (the file's length, 230102, is "
              "not a whole number of records)\n"
              "POEM6.DAT records 3 to 2501: item row is also the row of an earlier record (2498 "
              "records; lura-data check --all shows each)\n"
              "POEM6.DAT record 2401: item row 250 is outside 0 to 200\n");
    EXPECT_EQ(clean.status, 1);
    int reads = 0;
    for (const test::FaultyOs::Operation& operation : counting.log()) {
        if (operation.path.find("POEM6.DAT") == std::string::npos) continue;
        // Opens and reads are the operations whose failure must make the file unreadable; others
        // on the same path are passed over.
        if (operation.kind != "open" && operation.kind != "pread") continue;
        reads += operation.kind == "pread";
        test::FaultyOs failing(posix);
        // The number comes from the log of the good run, so this relies on check making the same
        // calls in the same order on each run.
        failing.fail_at(operation.number, EIO);
        ToolResult failed = run_lura_data_on(failing, {"check", directory});
        // Findings from pieces read before the failure must not be printed, so even when a late
        // read fails this line is the entire output.
        EXPECT_EQ(failed.out, "POEM6.DAT: cannot be read: Input/output error\n")
            << operation.kind << " " << operation.offset;
        EXPECT_EQ(failed.status, 1);
    }
    // Guards the test itself: if the whole file came in one read, nothing above would have tested
    // what happens between pieces.
    EXPECT_GT(reads, 1);
}

// A name typed with spaces after it: the column counts them, the stored
// name cannot show them.
TEST(Check, FirstRunWithANameEndingInSpacesIsCleanAndSoIsOptionEAfterIt) {
    lurai_test::LuraiRun run;
    // The name is typed as "Ann" and two spaces, five characters in all, and the column is worked
    // out from those five.
    run.console.keys("F").keys("x" + Text("ba") + "Ann  \r" + "\r\r\r\r\r" + "xa\x1b");
    ASSERT_EQ(run.run(), 0);
    Text name_dat = run.drives.read_file('C', "NAME.DAT");
    // Offset 40 is the start of record 2. The stored name is padded with spaces, so the two typed
    // ones cannot be told from padding; the column, 37, is their one trace. That is why check
    // accepts a range of columns for a name and not a single value.
    ASSERT_EQ(name_dat.substr(40, 32), fixed_text("Ann", 30) + encode_int16(37));
    ToolResult check = run_lura_data({"check"}, run.drives.root('C'));
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.status, 0);
    // Option E, run again on the set after its CAUTION screen, makes the
    // data files anew beside that NAME.DAT.
    lurai_test::LuraiRun again;
    again.drives.write_file('C', "NAME.DAT", name_dat);
    // Besides NAME.DAT, just the item file is carried over, enough for option E to find a set
    // there. The other four data files have to come from this run, which the count of six at the
    // end confirms.
    again.drives.write_file('C', "POEM6.DAT", run.drives.read_file('C', "POEM6.DAT"));
    again.console.keys("EY");
    ASSERT_EQ(again.run(), 0);
    ToolResult after_e = run_lura_data({"check"}, again.drives.root('C'));
    EXPECT_EQ(after_e.out, "");
    EXPECT_EQ(after_e.status, 0);
    EXPECT_EQ(again.drives.snapshot('C').size(), 6u) << "NAME.DAT and the five data files";
}

// The baseline for the broken sets: their comparisons mean something only while the unbroken set
// prints nothing.
TEST(Check, CleanSetHasNoFinding) {
    test::TempDrives drives;
    write_set(drives.root('C'), clean_set());
    ToolResult check = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.status, 0);
}

// What info --json says of one file.
Json facts_of_file(const ToolResult& info, const std::string& name) {
    // A file that info does not list gives a null value. Comparing its entries with 0 then fails,
    // but a test that expects null entries must first check another fact, such as the header
    // value, to know that the file was listed.
    Json document = Json::parse(info.out);
    for (const Json& file : document["files"]) {
        if (file["name"] == name) return file;
    }
    return Json();
}

// A last index of -1 is how the programs write a file of no entries.
TEST(Check, FilesOfNoEntriesAreClean) {
    test::TempDrives drives;
    Files files = clean_set();
    // The -1 is a last index, and the 90 spaces fill the header to the 92 bytes of an item record.
    files["POEM6.DAT"] = encode_int16(-1) + spaces(90);
    files["PUB.DAT"] = publishers(0);
    // REMIND.DAT stores a count where the other two store a last index, so none is 0 here; -1
    // would be a finding.
    files["REMIND.DAT"] = encode_int16(0) + spaces(67);
    write_set(drives.root('C'), files);
    ToolResult check = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.status, 0);
    ToolResult info = run_lura_data({"info", "--json"}, drives.root('C'));
    for (const char* name : {"POEM6.DAT", "PUB.DAT", "REMIND.DAT"}) {
        EXPECT_EQ(facts_of_file(info, name)["entries"], 0) << name;
    }
}

// Entries are the last index plus one, which for -2 would give -1. Info must show the header as it
// stands and leave the number of entries null.
TEST(Check, InfoKnowsNoEntriesOfAHeaderBelowThatOfNoEntries) {
    test::TempDrives drives;
    Files files = clean_set();
    put(files["POEM6.DAT"], 0, encode_int16(-2));
    write_set(drives.root('C'), files);
    ToolResult info = run_lura_data({"info", "--json"}, drives.root('C'));
    Json facts = facts_of_file(info, "POEM6.DAT");
    EXPECT_EQ(facts["header_value"], -2);
    EXPECT_TRUE(facts["entries"].is_null()) << facts;
}

// What info calls not complete, or no set at all, check does not pass.
TEST(Check, MissingFilesAndNoSetAreFindings) {
    // Each missing file is a finding of its own, and the files that are there draw none. A
    // directory with no set at all also ends with status 1, so a script cannot take it for a clean
    // one.
    test::TempDrives drives;
    Files files = clean_set();
    files.erase("POEM6.DAT");
    files.erase("STAT.DAT");
    files.erase("REMIND.DAT");  // a conversion makes none: no finding
    write_set(drives.root('C'), files);
    ToolResult incomplete = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(incomplete.out,
              "STAT.DAT: missing, though a release-6 set has it\n"
              "POEM6.DAT: missing, though a release-6 set has it\n");
    EXPECT_EQ(incomplete.status, 1);
    test::TempDrives empty;
    ToolResult none = run_lura_data({"check"}, empty.root('C'));
    EXPECT_EQ(none.out, "no LURA data set: There are no LURA data files here.\n");
    EXPECT_EQ(none.status, 1);
}

TEST(Check, SummaryMarkThatDisagreesIsANoteOnly) {
    test::TempDrives drives;
    Files files = clean_set();
    // This is row 0, column 0. The clean set's one item is on row 0, so its 6 is within the rows
    // the summary covers, while the summary cell, record 198 * 163 + 0 + 1 = 32275, still holds 0.
    // Only the two value bytes change; the cell's date stays.
    put(files["STAT.DAT"], at(6, 1), encode_int16(6));  // published, and no mark
    write_set(drives.root('C'), files);
    ToolResult check = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(check.out,
              "STAT.DAT record 32275: note: the summary cell of column 0 holds 0, no mark, though "
              "one of rows 0 to 0 (to the last item index) holds a 6 in the column\n");
    EXPECT_EQ(check.status, 0);
}

TEST(Check, NamesFoundWithoutRegardToCase) {
    test::TempDrives drives;
    Files files = clean_set();
    // The extra byte gives check something to report, since a clean file prints nothing. The
    // finding must use the upper-case name though the directory holds the lower-case one.
    files["poem6.dat"] = files["POEM6.DAT"] + "x";
    files.erase("POEM6.DAT");
    write_set(drives.root('C'), files);
    ToolResult check = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(check.out.substr(0, check.out.find(':')), "POEM6.DAT record 3");
}

// The release-5.0 seed of the lura_data fuzz target, cut into its files as
// the target cuts its input: a flag byte and a 24-bit length before each.
Files release50_seed() {
    // If the seed cannot be opened, the data is empty, the loop stops at once and the result has
    // no files, which the caller's check for five files catches.
    std::ifstream in(LURA_SOURCE_DIR "/fuzz/corpus/lura_data/release50-set", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Files files;
    size_t at = 0;
    for (const char* name : {"NAME.DAT", "POEM.DAT", "PUB.DAT", "PUBAMP.DAT", "STATUS.DAT"}) {
        // The position cannot pass the end, because each length is clipped to what is left, so
        // this unsigned subtraction does not wrap.
        if (data.size() - at < 4) break;
        // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended into a
        // huge size.
        auto byte = [&](size_t n) { return static_cast<size_t>(static_cast<uint8_t>(data[n])); };
        bool absent = byte(at) & 1;
        size_t length =
            std::min(byte(at + 1) | byte(at + 2) << 8 | byte(at + 3) << 16, data.size() - at - 4);
        at += 4;
        if (!absent) files[name] = data.substr(at, length);
        // The position moves on for an absent file too, or its bytes would be read as the prefix
        // of the next one.
        at += length;
    }
    return files;
}

// Its STATUS.DAT holds only the rows of its items; the conversion writes
// the summary row beyond them, and the cells in between are never written.
TEST(Check, SetUpgradedFromAShortMatrixIsClean) {
    test::TempDrives drives("CB");
    Files files = release50_seed();
    ASSERT_EQ(files.size(), 5u);
    // A full matrix is 201 rows of 163 cells of 6 bytes, 196578 bytes. With a seed that long there
    // would be no unwritten cells and the test would show nothing.
    ASSERT_LT(files["STATUS.DAT"].size(), 201u * 163 * 6);
    write_set(drives.root('C'), files);
    ToolResult before = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(before.out, "");
    std::string backup = (drives.root('B') / "backup").string();
    ToolResult upgrade =
        run_lura_data({"upgrade", ".", "--yes", "--backup-dir", backup}, drives.root('C'));
    ASSERT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
    ToolResult after = run_lura_data({"check"}, drives.root('C'));
    // The unwritten cells read as zero bytes and must pass, unlike a cell with a value and a zero
    // date. If they did not, there could be thousands of findings, so the comparison stops at 1000
    // characters to keep a failure readable.
    EXPECT_EQ(after.out.substr(0, 1000), "");
    EXPECT_EQ(after.status, 0);
}

// Every subcommand on the directory ends normally, with a status of its own.
// A file of the set that cannot be read, named by unreadable, fails dump
// and export.
void expect_no_crash(const std::filesystem::path& dir, const std::string& what,
                     const std::string& unreadable = "") {
    // Dump and export must end with 2 when a file cannot be read and 0 otherwise, however bad the
    // contents. Info and check may give 0 or 1 in both cases.
    int trouble = unreadable.empty() ? 0 : 2;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"info"}, {"info", "--json"}, {"check"}}) {
        ToolResult result = run_lura_data(args, dir);
        EXPECT_LE(result.status, 1) << what << ": " << args[0] << " " << result.err;
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"dump"}, {"dump", "--all-cells"}, {"dump", "--format", "json"}}) {
        ToolResult result = run_lura_data(args, dir);
        EXPECT_EQ(result.status, trouble) << what << ": " << args.back() << " " << result.err;
        // With nothing unreadable the search text is empty and is found at once, so this asks for
        // something only when a message is expected.
        EXPECT_NE(result.err.find(unreadable), std::string::npos) << what << ": " << result.err;
        if (args.back() == "json") {
            EXPECT_TRUE(Json::accept(result.out)) << what;
        }
    }
    // The database goes beside the data directory, not into it, so that exporting adds no file to
    // the set under test.
    std::filesystem::path database = dir.parent_path() / "hostile.db";
    ToolResult exported = run_lura_data({"export", "--sqlite", database.string(), "--force"}, dir);
    EXPECT_EQ(exported.status, trouble) << what << ": " << exported.err;
    EXPECT_NE(exported.err.find(unreadable), std::string::npos) << what << ": " << exported.err;
    // A failed export must leave no database behind, not even a partial one. The file is then
    // removed so that it cannot answer for a later call.
    EXPECT_EQ(std::filesystem::exists(database), unreadable.empty()) << what;
    std::filesystem::remove(database);
}

TEST(HostileFiles, RandomBytesInEveryFile) {
    for (unsigned seed : {1u, 2u}) {
        test::TempDrives drives;
        // std::mt19937 gives the same numbers for a seed on every platform, and the map is walked
        // in name order, so a failing seed can be run again with the same bytes.
        std::mt19937 random(seed);
        Files files = clean_set();
        for (auto& [name, bytes] : files) {
            // The new length runs from 0 to 99 bytes more than the old, so files may come out
            // empty, cut inside a record or longer than before.
            bytes.resize(random() % (bytes.size() + 100));
            for (char& byte : bytes) byte = static_cast<char>(random());
        }
        write_set(drives.root('C'), files);
        ToolResult check = run_lura_data({"check"}, drives.root('C'));
        EXPECT_EQ(check.status, 1) << "seed " << seed << ": " << check.err;
        expect_no_crash(drives.root('C'), "seed " + std::to_string(seed));
    }
}

TEST(HostileFiles, EmptyFilesEverywhere) {
    test::TempDrives drives;
    Files files = clean_set();
    for (auto& [name, bytes] : files) bytes.clear();
    write_set(drives.root('C'), files);
    ToolResult check = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(check.status, 1);
    // Three files have a header record that must be there. NAME.DAT, PUBAMP6.DAT and STAT.DAT draw
    // no finding when empty.
    EXPECT_EQ(check.out,
              "PUB.DAT: empty: there is no header record\n"
              "POEM6.DAT: empty: there is no header record\n"
              "REMIND.DAT: empty: there is no header record\n");
    expect_no_crash(drives.root('C'), "empty files");
}

TEST(HostileFiles, HeaderOf32767OnThreeRecords) {
    test::TempDrives drives;
    Files files = clean_set();
    files["POEM6.DAT"] += files["POEM6.DAT"].substr(92, 92);
    // The largest int16: the last record it describes is 32767 + 2 = 32769, which no longer fits
    // in one. The records really there are still checked, hence the finding on record 3, and dump
    // must list those three instead of following the header.
    put(files["POEM6.DAT"], 0, encode_int16(32767));
    write_set(drives.root('C'), files);
    ToolResult check = run_lura_data({"check"}, drives.root('C'));
    EXPECT_EQ(check.out,
              "POEM6.DAT record 1: last index 32767 describes records 2 to 32769, but the file "
              "has 3 records\n"
              "POEM6.DAT record 3: item row 0 is also the row of record 2\n");
    ToolResult dump = run_lura_data({"dump", "POEM6.DAT", "--format", "json"}, drives.root('C'));
    EXPECT_EQ(Json::parse(dump.out)["files"][0]["records"].size(), 3u);
    expect_no_crash(drives.root('C'), "header 32767");
}

TEST(Dump, CountsTheRecordsOfAFileOfOne) {
    test::TempDrives drives;
    Files files = clean_set();
    files["POEM6.DAT"].resize(92);
    write_set(drives.root('C'), files);
    ToolResult dump = run_lura_data({"dump", "POEM6.DAT"}, drives.root('C'));
    // The first line of the dump has to say "1 record", in the singular, for a file cut down to
    // its header.
    EXPECT_EQ(dump.out.substr(0, dump.out.find('\n')), "POEM6.DAT (92-byte records), 1 record");
}

TEST(HostileFiles, DirectoryAndFifoInPlaceOfFiles) {
    test::TempDrives drives;
    Files files = clean_set();
    files.erase("POEM6.DAT");
    files.erase("STAT.DAT");
    write_set(drives.root('C'), files);
    std::filesystem::create_directory(drives.root('C') / "POEM6.DAT");
    // Opening a FIFO for reading waits for a writer, and none comes here, so a command that simply
    // opened STAT.DAT would hang the test.
    ASSERT_EQ(mkfifo((drives.root('C') / "STAT.DAT").c_str(), 0600), 0);
    ToolResult check = run_lura_data({"check"}, drives.root('C'));
    // A FIFO is no file to the programs either: STAT.DAT is not there.
    EXPECT_EQ(check.out,
              "STAT.DAT: missing, though a release-6 set has it\n"
              "POEM6.DAT: is a directory, not a file\n");
    EXPECT_EQ(check.status, 1);
    // It is the directory that makes dump and export fail and be named in their errors; the FIFO
    // counts as a missing file.
    expect_no_crash(drives.root('C'), "directory and FIFO", "POEM6.DAT is a directory, not a file");
}

}  // namespace
}  // namespace lura::lura_data_test
