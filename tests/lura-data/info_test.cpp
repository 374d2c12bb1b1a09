// lura-data info: which release the files of a directory make, and what a
// mix of releases means.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/lura-data/lura_data_run.h"

namespace lura::lura_data_test {
namespace {

using Json = nlohmann::json;

// Puts files into a fresh drive C, runs lura-data info there without naming a directory, and
// checks the verdict in its text or JSON output. A table of file lists drives the parameterised
// test; its files are empty, so the release is judged there by names alone. The tests after it
// check how a mixed set is listed by release and how one stored field of NAME.DAT is shown.
struct SetOfFiles {
    const char* name;
    std::vector<std::string> files;
    std::string release;
    std::string meaning;  // its start; empty for none
};

// A case shows as its name, not as the bytes gtest would print.
void PrintTo(const SetOfFiles& set, std::ostream* out) { *out << set.name; }

// PUB.DAT and STAT.DAT occur in sets of more than one release, so alone they decide nothing. A
// release 6 set without REMIND.DAT still counts as complete, while one without PUBAMP6.DAT does
// not. In the mixed sets, files peculiar to two releases lie side by side, such as POEM.DAT with
// POEMS.DAT.
const SetOfFiles sets_of_files[] = {
    {"Release50", {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT"}, "5.0", ""},
    {"Release51", {"POEMS.DAT", "PUBSAMP.DAT", "STAT.DAT", "PUB.DAT"}, "5.1", ""},
    {"Release6ConvertedWithoutReminders",
     {"NAME.DAT", "POEM6.DAT", "PUBAMP6.DAT", "STAT.DAT", "PUB.DAT"},
     "6",
     ""},
    {"Release6WithoutItsDetailFile",
     {"POEM6.DAT", "STAT.DAT", "PUB.DAT", "REMIND.DAT"},
     "6",
     "The set is not complete: PUBAMP6.DAT is missing."},
    {"Migr51CutShort",
     {"POEM.DAT", "POEMS.DAT", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT"},
     "mixed",
     "A conversion by migr5-1 was cut short"},
    {"StatDatBesideStatusDat",
     {"POEMS.DAT", "PUBSAMP.DAT", "STATUS.DAT", "STAT.DAT", "PUB.DAT"},
     "mixed",
     "A conversion by migr5-1 was cut short"},
    {"Migr60CutShort",
     {"POEMS.DAT", "PUBAMP6.DAT", "STAT.DAT", "PUB.DAT"},
     "mixed",
     "A conversion by migr6-0 was cut short"},
    {"Release50And6",
     {"POEM.DAT", "POEM6.DAT", "PUB.DAT"},
     "mixed",
     "Files of release 5.0 and of release 6 are here together, as lura-data upgrade leaves them "
     "when it is cut short: run lura-data upgrade again"},
    {"OnlySharedFiles", {"PUB.DAT", "STAT.DAT"}, "none", "Only PUB.DAT, STAT.DAT"},
    {"NothingOfLura", {"NAME.DAT"}, "none", "There are no LURA data files here."},
};

class Release : public ::testing::TestWithParam<SetOfFiles> {};

TEST_P(Release, OfTheFilesThere) {
    test::TempDrives drives;
    for (const std::string& name : GetParam().files) {
        // The temporary stream is closed at the end of the statement, so the empty file exists
        // before the program runs.
        std::ofstream(drives.root('C') / name) << "";
    }
    ToolResult info = run_lura_data({"info", "--json"}, drives.root('C'));
    ASSERT_EQ(info.status, 0) << info.err;
    Json document = Json::parse(info.out);
    EXPECT_EQ(document["release"], GetParam().release);
    // An empty meaning in the table stands for null in the JSON document. Otherwise just as many
    // characters are compared as the table gives, which lets a row hold the start of a long
    // message.
    if (GetParam().meaning.empty()) {
        EXPECT_TRUE(document["meaning"].is_null()) << document["meaning"];
    } else {
        EXPECT_EQ(document["meaning"].get<std::string>().substr(0, GetParam().meaning.size()),
                  GetParam().meaning);
    }
    // Files that do not settle the release are listed too: NothingOfLura expects one entry, for
    // NAME.DAT.
    EXPECT_EQ(document["files"].size(), GetParam().files.size());
}

// The row's name becomes the end of the test's name, as in Sets/Release.OfTheFilesThere/Release50.
// It must therefore be unique and made of letters, digits and underscores, or gtest refuses it.
INSTANTIATE_TEST_SUITE_P(Sets, Release, ::testing::ValuesIn(sets_of_files),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Info, MixedSetNamesTheFilesOfEachRelease) {
    test::TempDrives drives;
    // The lower-case poems.dat must be recognised and reported as POEMS.DAT. PUB.DAT is expected
    // under both releases.
    for (const char* name : {"POEM.DAT", "poems.dat", "PUBAMP.DAT", "STATUS.DAT", "PUB.DAT"}) {
        std::ofstream(drives.root('C') / name) << "";
    }
    ToolResult info = run_lura_data({"info"}, drives.root('C'));
    EXPECT_EQ(info.out.substr(0, info.out.find("\n\n")),
              "Data set in " + drives.root('C').string() +
                  ": release mixed\n"
                  "A conversion by migr5-1 was cut short or has not finished: run migr5-1 again in "
                  "this directory to finish it.\n"
                  "  files of release 5.0: POEM.DAT, PUBAMP.DAT, STATUS.DAT, PUB.DAT\n"
                  "  files of release 5.1: PUB.DAT, POEMS.DAT");
}

// Two spaces in bytes 4-5 of NAME.DAT say that no count was ever stored,
// which is not the count 8224 that decoding them gives.
TEST(Info, CategoryCountOfTwoSpacesIsNoCount) {
    struct Case {
        Text stored;
        std::string shown;
        Json json;
    };
    for (const Case& c : {Case{"  ", "no count", Json()}, Case{encode_int16(3), "3", Json(3)}}) {
        test::TempDrives drives;
        // Three bytes of BPA come first, so the two stored bytes land in bytes 4-5, counted from
        // one; fixed_text brings the record to 40 bytes.
        std::ofstream(drives.root('C') / "NAME.DAT", std::ios::binary)
            << fixed_text("BPA" + c.stored + "N0000000", 40);
        ToolResult info = run_lura_data({"info"}, drives.root('C'));
        EXPECT_NE(info.out.find("\n  Category count:          " + c.shown + "\n"),
                  std::string::npos)
            << info.out;
        ToolResult json = run_lura_data({"info", "--json"}, drives.root('C'));
        EXPECT_EQ(Json::parse(json.out)["settings"]["category_count"], c.json);
    }
}

}  // namespace
}  // namespace lura::lura_data_test
