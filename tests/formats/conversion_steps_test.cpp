// The verdict on the names of a directory: every state that a converter cut
// short leaves, and the twins of sets that no run leaves.
#include "formats/conversion_steps.h"

#include <gtest/gtest.h>

#include <random>

#include "console/text/runtime_error.h"

namespace lura {
namespace {

struct NamedSet {
    const char* name;
    std::vector<std::string> files;
    std::string release;
    std::vector<std::string> drafts;
};

const NamedSet named_sets[] = {
    {"Release50", {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT"}, "5.0", {}},
    {"Migr51CutWhileWritingItems",
     {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT", "POEMS.TMP"},
     "5.0",
     {"POEMS.TMP"}},
    {"Migr51CutAfterTheItems",
     {"POEM.DAT", "POEMS.DAT", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT"},
     "mixed",
     {}},
    {"Migr51CutWhileWritingTheMatrix",
     {"POEMS.DAT", "PUBSAMP.DAT", "STATUS.DAT", "PUB.DAT", "STAT.TMP"},
     "mixed",
     {"STAT.TMP"}},
    {"Release51", {"POEMS.DAT", "PUBSAMP.DAT", "STAT.DAT", "PUB.DAT"}, "5.1", {}},
    {"Migr60CutWhileWritingDetails",
     {"POEMS.DAT", "PUBSAMP.DAT", "STAT.DAT", "PUB.DAT", "PUBAMP6.TMP"},
     "5.1",
     {"PUBAMP6.TMP"}},
    {"Migr60CutAfterTheDetails",
     {"POEMS.DAT", "PUBSAMP.DAT", "PUBAMP6.DAT", "STAT.DAT", "PUB.DAT"},
     "mixed",
     {}},
    {"Migr60CutWhileWritingItems",
     {"POEMS.DAT", "PUBAMP6.DAT", "STAT.DAT", "PUB.DAT", "POEM6.TMP"},
     "mixed",
     {"POEM6.TMP"}},
    {"Release6",
     {"NAME.DAT", "POEM6.DAT", "PUBAMP6.DAT", "STAT.DAT", "PUB.DAT", "REMIND.DAT"},
     "6",
     {}},
    {"Release51WithReminders",
     {"POEMS.DAT", "PUBSAMP.DAT", "STAT.DAT", "PUB.DAT", "REMIND.DAT"},
     "5.1",
     {}},
    {"Release50And6", {"POEM.DAT", "POEM6.DAT", "PUB.DAT"}, "mixed", {}},
    {"UpgradeCutWhileWritingItems",
     {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT", "POEM6.TMP"},
     "5.0",
     {"POEM6.TMP"}},
    {"UpgradeCutWhileWritingTheMatrix",
     {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT", "POEM6.DAT", "STAT.TMP"},
     "mixed",
     {"STAT.TMP"}},
    {"UpgradeCutBeforeItsDeletions",
     {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT", "POEM6.DAT", "STAT.DAT", "PUBAMP6.DAT"},
     "mixed",
     {}},
    {"UpgradeCutWhileDeleting",
     {"PUBAMP.DAT", "PUB.DAT", "POEM6.DAT", "STAT.DAT", "PUBAMP6.DAT"},
     "mixed",
     {}},
    {"OnlyDrafts", {"POEMS.TMP", "POEM6.TMP"}, "none", {}},
    {"OnlySharedFiles", {"PUB.DAT", "STAT.DAT", "REMIND.DAT"}, "none", {}},
};

class Verdict : public ::testing::TestWithParam<NamedSet> {};

TEST_P(Verdict, OfTheNamesThere) {
    SetVerdict verdict = classify_data_set(plain_entries(GetParam().files));
    EXPECT_EQ(verdict.release, GetParam().release) << verdict.meaning;
    std::vector<std::string> drafts;
    for (const ConversionStep* step : verdict.drafts) drafts.emplace_back(step->draft);
    EXPECT_EQ(drafts, GetParam().drafts);
    EXPECT_EQ(verdict.is_cut_short(), GetParam().release == "mixed" || !drafts.empty());
    if (verdict.release != "none" && !drafts.empty() && verdict.release != "mixed") {
        EXPECT_NE(verdict.meaning.find(drafts.front() + " is its unfinished draft"),
                  std::string::npos)
            << verdict.meaning;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, Verdict, ::testing::ValuesIn(named_sets),
                         [](const auto& info) { return std::string(info.param.name); });

// A draft of release 6 among files of 5.0 is the upgrade's, which writes
// release 6 straight from 5.0; a mix of the two is what it leaves cut short.
TEST(ConversionSteps, WhatTheUpgradeLeavesCutShortNamesTheUpgrade) {
    SetVerdict drafting = classify_data_set(
        plain_entries({"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT", "POEM6.TMP"}));
    EXPECT_EQ(drafting.meaning,
              "A conversion by lura-data upgrade was cut short while it wrote POEM6.DAT: "
              "POEM6.TMP is its unfinished draft. Run lura-data upgrade again in this directory "
              "to finish it.");
    SetVerdict mixed =
        classify_data_set(plain_entries({"PUBAMP.DAT", "PUB.DAT", "POEM6.DAT", "STAT.DAT"}));
    EXPECT_NE(mixed.meaning.find("as lura-data upgrade leaves them when it is cut short"),
              std::string::npos)
        << mixed.meaning;
}

// What no conversion left is left alone, and changes neither the release nor
// whether a conversion was cut short: an entry under a draft's name that is
// no regular file, or not its upper-case spelling, or beside none of the
// files its output is made from; and a second spelling of a data file.
TEST(ConversionSteps, WhatNoConversionLeftIsLeftAlone) {
    std::vector<NamedEntry> release51 =
        plain_entries({"POEMS.DAT", "PUBSAMP.DAT", "STAT.DAT", "PUB.DAT"});
    std::vector<NamedEntry> release6 =
        plain_entries({"POEM6.DAT", "PUBAMP6.DAT", "STAT.DAT", "PUB.DAT", "REMIND.DAT"});
    struct Case {
        const char* what;
        std::vector<NamedEntry> entries;
        NamedEntry added;
        std::vector<std::string> left_alone;
        std::vector<std::pair<std::string, std::string>> twins;
    };
    const Case cases[] = {
        {"a draft of 5.0's files in a set of 6",
         release6,
         {"POEMS.TMP", "POEMS.TMP", true, true},
         {"POEMS.TMP"},
         {}},
        {"a draft in lower case",
         release51,
         {"PUBAMP6.TMP", "pubamp6.tmp", true, true},
         {"PUBAMP6.TMP"},
         {}},
        {"a link under a draft's name",
         release51,
         {"PUBAMP6.TMP", "PUBAMP6.TMP", false, true},
         {"PUBAMP6.TMP"},
         {}},
        {"a FIFO under a draft's name",
         release51,
         {"POEM6.TMP", "POEM6.TMP", false, false},
         {"POEM6.TMP"},
         {}},
        {"a second spelling of a file",
         release51,
         {"PUB.DAT", "pub.dat", true, false},
         {},
         {{"pub.dat", "PUB.DAT"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NamedEntry> entries = c.entries;
        entries.push_back(c.added);
        SetVerdict alone = classify_data_set(c.entries);
        SetVerdict verdict = classify_data_set(entries);
        EXPECT_EQ(verdict.release, alone.release);
        EXPECT_FALSE(verdict.is_cut_short()) << verdict.meaning;
        EXPECT_EQ(verdict.drafts_left_alone, c.left_alone);
        EXPECT_EQ(verdict.twins, c.twins);
        // A draft is named by its DOS name, a second spelling by its own.
        std::string named = c.twins.empty() ? c.added.dos_name : c.added.linux_name;
        EXPECT_NE(verdict.meaning.find(named + " is left alone"), std::string::npos)
            << verdict.meaning;
    }
    // A FIFO under a data file's name is no file to the programs: no twin.
    std::vector<NamedEntry> fifo = release51;
    fifo[2] = {"STAT.DAT", "STAT.DAT", false, false};
    SetVerdict without_matrix = classify_data_set(fifo);
    EXPECT_TRUE(without_matrix.twins.empty());
    EXPECT_EQ(without_matrix.missing, std::vector<std::string>{"STAT.DAT"});
}

// Where the bytes are known, a draft is one only while it holds the start of
// its conversion, all that a run cut short leaves under its name.
TEST(ConversionSteps, ADraftHoldsTheStartOfItsConversion) {
    std::vector<NamedEntry> entries =
        plain_entries({"POEMS.DAT", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT", "PUBSAMP.TMP"});
    DataFiles files = {{"PUBAMP.DAT", Text(2 * 170, 'a')}};
    Text conversion = release51_detail_file(files);
    for (const auto& [draft, is_draft] :
         {std::pair{Text{}, true}, std::pair{conversion.substr(0, 250), true},
          std::pair{Text("not the conversion"), false}, std::pair{conversion + "x", false}}) {
        files["PUBSAMP.TMP"] = draft;
        SetVerdict verdict = classify_data_set(entries, files);
        EXPECT_EQ(verdict.drafts.size(), is_draft ? 1u : 0u) << draft.size();
        EXPECT_EQ(verdict.drafts_left_alone.size(), is_draft ? 0u : 1u) << draft.size();
    }
}

// Each draft is the name of one output only, and no data file has it.
TEST(ConversionSteps, DraftsAreNamesOfTheirOwn) {
    for (const ConversionStep& step : conversion_steps) {
        EXPECT_EQ(&conversion_step_to(step.output), &step) << step.output;
        EXPECT_EQ(data_file_layout(step.draft), nullptr) << step.draft;
        EXPECT_EQ(record_length_of(step.draft), record_length_of(step.output)) << step.draft;
    }
}

// A release-5.0 set of any bytes: each item's row among those given, the
// header's last index as given.
DataFiles release50_files(int16_t last_index, int items, std::vector<int16_t> rows,
                          size_t matrix_size, unsigned seed) {
    std::minstd_rand random(seed);
    auto bytes = [&](size_t n) {
        Text text(n, '\0');
        for (char& c : text) c = static_cast<char>(random());
        return text;
    };
    Text poems = bytes(static_cast<size_t>(items + 1) * ItemRecord50::record_length);
    put_int16(poems.data(), last_index);
    for (int entry = 0; entry < items; ++entry) {
        size_t record = static_cast<size_t>(entry_record_number(entry) - 1);
        put_int16(poems.data() + record * ItemRecord50::record_length + 61,
                  rows[static_cast<size_t>(entry) % rows.size()]);
    }
    Text publishers = bytes(2 * PublisherRecord::record_length);
    put_int16(publishers.data(), 1);
    return {{"POEM.DAT", poems},
            {"PUB.DAT", publishers},
            {"PUBAMP.DAT", bytes(3 * PublisherDetailRecord50::record_length)},
            {"STATUS.DAT", bytes(matrix_size)}};
}

// The upgrade's straight steps give the bytes of MIGR5-1's and then
// MIGR6-0's, whatever the files hold, or fail where they fail.
TEST(ConversionSteps, StraightToRelease6IsBothConversions) {
    const size_t whole_matrix =
        static_cast<size_t>(StatusCell::rows) * StatusCell::columns * StatusCell::record_length;
    const struct {
        const char* name;
        DataFiles files;
    } cases[] = {
        {"whole records", release50_files(49, 50, {0, 7, 197, 199, 200}, whole_matrix, 1)},
        {"more items promised than there are", release50_files(80, 50, {3}, whole_matrix, 2)},
        {"no items", release50_files(-1, 0, {0}, whole_matrix, 3)},
        {"date cells past the matrix", release50_files(9, 10, {5, 150}, 500, 4)},
        {"an item row below the matrix", release50_files(4, 5, {2, -3}, whole_matrix, 5)},
    };
    std::vector<DataFiles> sets;
    for (const auto& c : cases) sets.push_back(c.files);
    DataFiles more_publishers = cases[0].files;  // than PUBAMP.DAT has slots
    put_int16(more_publishers["PUB.DAT"].data(), 170);
    sets.push_back(more_publishers);
    DataFiles cut = cases[0].files;
    cut["POEM.DAT"].resize(cut["POEM.DAT"].size() - 30);
    sets.push_back(cut);
    cut["POEM.DAT"].resize(1);
    sets.push_back(cut);
    for (const DataFiles& files : sets) {
        SCOPED_TRACE(std::to_string(&files - sets.data()));
        DataFiles release51 = files;
        DataFiles release6 = files;
        std::string failed;
        try {
            release51["POEMS.DAT"] = release51_item_file(files);
            release51["PUBSAMP.DAT"] = release51_detail_file(files);
        } catch (const RuntimeError& error) {
            failed = error.what();
        }
        if (!failed.empty()) {
            EXPECT_THROW(release6_item_file_from_release50(files), RuntimeError);
            continue;
        }
        release6["POEM6.DAT"] = release6_item_file_from_release50(files);
        EXPECT_EQ(release6["POEM6.DAT"], release6_item_file(release51));
        EXPECT_EQ(release6_status_matrix(release6), release51_status_matrix(release51));
        EXPECT_EQ(release6_detail_file_from_release50(files), release6_detail_file(release51));
    }
}

}  // namespace
}  // namespace lura
