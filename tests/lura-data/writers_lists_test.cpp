// lura-data submissions, items and publishers on a release-5.0 set with
// scattered rows, dates in three years and CP437 letters, on what migr5-1,
// migr6-0 and upgrade make of it, and on a fresh set of LURAI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/lura-data/lura_data_run.h"
#include "tests/lura-data/writers_set.h"
#include "tests/migrate51/data_set50.h"
#include "tests/migrate60/release51_set.h"

namespace lura::lura_data_test {
namespace {

using Json = nlohmann::json;

// The lines run by date, not by item. A column is as wide as its widest cell plus two spaces,
// counted in characters and not bytes: "The Raven Again" has 15, so the next column starts 17
// further on, also after the é of "Café Nocturne".
const std::string submissions_text =
    "DATE        ITEM             PUBLISHER         STATUS\n"
    "1993-11-20  The Raven Again  The Paris Review  status 3\n"
    "1994-03-05  Café Nocturne    The Paris Review  status 2\n"
    "1994-03-05  The Raven Again  Ploughshares      published\n"
    "1995-02-14  Winter Letters   Ploughshares      status 1\n"
    "1995-04-10  Café Nocturne    Revue Élan        published\n";

// SENT TO agrees with the submissions above: The Raven Again went to two publishers, Winter
// Letters to one. A line whose last cells are empty ends at its last filled cell, without trailing
// blanks.
const std::string items_text =
    "ITEM             DATE        SECOND DATE  SENT TO  PUBLISHED BY\n"
    "The Raven Again  1993-11-02               2        Ploughshares\n"
    "Café Nocturne    1994-01-15               2        Revue Élan\n"
    "Winter Letters   1995-02-01               1\n"
    "Never Sent       1995-06-01               0\n";

// Derived from the same submissions: Ploughshares had The Raven Again and Winter Letters, so 2
// items, of which 1 was published, and the later of the two dates is 1995-02-14. Grain appears in
// no submission and so has no last date.
const std::string publishers_text =
    "PUBLISHER         ITEMS  PUBLISHED  LAST DATE\n"
    "The Paris Review  2      0          1994-03-05\n"
    "Ploughshares      2      1          1995-02-14\n"
    "Revue Élan        1      1          1995-04-10\n"
    "Grain             0      0\n";

class WritersLists : public ::testing::Test {
  protected:
    void SetUp() override {
        // The text tables are cut to COLUMNS when it is set, so a value inherited from the
        // caller's shell would shorten the expected lines.
        unsetenv("COLUMNS");
        write_writers_set(drives_);
    }
    std::filesystem::path dir() const { return drives_.root('C'); }

    test::TempDrives drives_;
};

TEST_F(WritersLists, TextOfARelease50SetAsItIs) {
    auto before = snapshot_of(dir());
    ToolResult submissions = run_lura_data({"submissions"}, dir());
    EXPECT_EQ(submissions.status, 0) << submissions.err;
    EXPECT_EQ(submissions.out, submissions_text);
    // Run from "/" with the directory as an argument, while the other two lists find the set in
    // their working directory: both ways of naming it are covered.
    ToolResult items = run_lura_data({"items", dir().string()}, "/");
    EXPECT_EQ(items.status, 0) << items.err;
    EXPECT_EQ(items.out, items_text);
    ToolResult publishers = run_lura_data({"publishers"}, dir());
    EXPECT_EQ(publishers.status, 0) << publishers.err;
    EXPECT_EQ(publishers.out, publishers_text);
    EXPECT_EQ(snapshot_of(dir()), before) << "reading changed the set";
}

TEST_F(WritersLists, NeverSentAndNeverUsed) {
    // Widths follow from the rows that are left: with "Never Sent" the longest title, the first
    // column shrinks from 15 characters to 10.
    EXPECT_EQ(run_lura_data({"items", "--never-sent"}, dir()).out,
              "ITEM        DATE        SECOND DATE  SENT TO  PUBLISHED BY\n"
              "Never Sent  1995-06-01               0\n");
    EXPECT_EQ(run_lura_data({"publishers", "--never-used", "--format", "csv"}, dir()).out,
              "name,items,published,last_date\nGrain,0,0,\n");
}

TEST_F(WritersLists, JsonAndCsv) {
    Json submissions = Json::parse(run_lura_data({"submissions", "--format", "json"}, dir()).out);
    ASSERT_EQ(submissions.size(), 5u);
    // JSON and CSV carry the stored number as status_value beside its wording, here 6 for
    // "published". A missing date is null in JSON and an empty field in CSV.
    EXPECT_EQ(submissions[4], (Json{{"date", "1995-04-10"},
                                    {"item", "Café Nocturne"},
                                    {"publisher", "Revue Élan"},
                                    {"status", "published"},
                                    {"status_value", 6}}));
    Json items = Json::parse(run_lura_data({"items", "--format", "json"}, dir()).out);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (Json{{"title", "The Raven Again"},
                              {"item_date", "1993-11-02"},
                              {"second_item_date", nullptr},
                              {"publishers", 2},
                              {"published_by", {"Ploughshares"}}}));
    Json publishers = Json::parse(run_lura_data({"publishers", "--format", "json"}, dir()).out);
    ASSERT_EQ(publishers.size(), 4u);
    EXPECT_EQ(publishers[3],
              (Json{{"name", "Grain"}, {"items", 0}, {"published", 0}, {"last_date", nullptr}}));
    EXPECT_EQ(run_lura_data({"submissions", "--format", "csv", "--item", "winter"}, dir()).out,
              "date,item,publisher,status,status_value\n"
              "1995-02-14,Winter Letters,Ploughshares,status 1,1\n");
}

// Each filter, as the item and publisher of the lines it leaves.
struct FilterCase {
    // Arguments added to "submissions --format json", and the rows expected back as
    // "item|publisher", in the order in which they are printed.
    std::vector<std::string> args;
    std::vector<std::string> lines;
};

TEST_F(WritersLists, EachFilter) {
    const std::string raven_paris = "The Raven Again|The Paris Review";
    const std::string cafe_paris = "Café Nocturne|The Paris Review";
    const std::string raven_plough = "The Raven Again|Ploughshares";
    const std::string winter_plough = "Winter Letters|Ploughshares";
    const std::string cafe_elan = "Café Nocturne|Revue Élan";
    // Names match on any part, without regard to case or accents: "CAFE" finds Café Nocturne and
    // "ÉLAN" finds Revue Élan. A year or month stands for its whole length, both ends included:
    // --since 1994-03 --until 1994-03 keeps the two rows of 1994-03-05, and --until 1994-03-04
    // drops them. Filters given together must all hold, so --published with "review" leaves
    // nothing.
    const std::vector<FilterCase> cases = {
        {{"--item", "CAFE"}, {cafe_paris, cafe_elan}},
        {{"--item", "café noc"}, {cafe_paris, cafe_elan}},
        {{"--item", "raven"}, {raven_paris, raven_plough}},
        {{"--publisher", "elan"}, {cafe_elan}},
        {{"--publisher", "ÉLAN"}, {cafe_elan}},
        {{"--publisher", "review"}, {raven_paris, cafe_paris}},
        {{"--since", "1994"}, {cafe_paris, raven_plough, winter_plough, cafe_elan}},
        {{"--since", "1994-03", "--until", "1994-03"}, {cafe_paris, raven_plough}},
        {{"--until", "1994-03-05"}, {raven_paris, cafe_paris, raven_plough}},
        {{"--until", "1994-03-04"}, {raven_paris}},
        {{"--since", "1995-02-14"}, {winter_plough, cafe_elan}},
        {{"--until", "1993"}, {raven_paris}},
        {{"--published"}, {raven_plough, cafe_elan}},
        {{"--published", "--publisher", "review"}, {}},
        {{"--item", "nothing like it"}, {}},
    };
    for (const FilterCase& c : cases) {
        std::vector<std::string> args = {"submissions", "--format", "json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolResult result = run_lura_data(args, dir());
        // An assertion, since output of a failed run need not be JSON and the parse below would
        // throw. A filter that matches nothing still has to end with status 0 and give an array,
        // an empty one.
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> lines;
        for (const Json& row : Json::parse(result.out)) {
            lines.push_back(row["item"].get<std::string>() + "|" +
                            row["publisher"].get<std::string>());
        }
        EXPECT_EQ(lines, c.lines) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
    }
}

TEST_F(WritersLists, DatesThatAreNoPeriodAreRefused) {
    // A month that does not exist, a day that February lacks, a year of two digits, a month of one
    // digit, and a word. The type is std::string so that the expected message can be built with +.
    for (std::string date : {"1994-13", "1994-02-30", "94", "1994-3", "march"}) {
        ToolResult result = run_lura_data({"submissions", "--since", date}, dir());
        EXPECT_EQ(result.status, 2) << date;
        EXPECT_NE(result.err.find(date + " is not a year, a month or a day"), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(WritersLists, TextFitsTheWidth) {
    setenv("COLUMNS", "44", 1);
    ToolResult result = run_lura_data({"submissions"}, dir());
    unsetenv("COLUMNS");
    // The 44 columns are filled exactly: 10 + 9 + 10 + 9 characters and three gaps of 2. Uncut,
    // the table would take 56, and the 12 too many come out of ITEM and PUBLISHER, while dates and
    // statuses stay whole. The ellipsis counts as one character of its cell, and "Revue Élan",
    // with just 10, is not cut.
    EXPECT_EQ(result.out,
              "DATE        ITEM       PUBLISHER   STATUS\n"
              "1993-11-20  The Rave…  The Paris…  status 3\n"
              "1994-03-05  Café Noc…  The Paris…  status 2\n"
              "1994-03-05  The Rave…  Ploughsha…  published\n"
              "1995-02-14  Winter L…  Ploughsha…  status 1\n"
              "1995-04-10  Café Noc…  Revue Élan  published\n");
}

// And check finds nothing wrong in any of them: the 6 of a row above the
// last item index is a note.
TEST_F(WritersLists, TheSameOnEveryRelease) {
    // Joins the JSON of the three lists into one string, so that releases are compared byte for
    // byte, row order included. JSON also keeps the raw status values in the comparison.
    auto lists = [](const std::filesystem::path& directory) {
        ToolResult check = run_lura_data({"check"}, directory);
        EXPECT_EQ(check.status, 0) << check.out;
        std::string all;
        for (const char* command : {"submissions", "items", "publishers"}) {
            ToolResult result = run_lura_data({command, "--format", "json"}, directory);
            EXPECT_EQ(result.status, 0) << command << ": " << result.err;
            all += result.out;
        }
        return all;
    };
    // Taken first, because the upgrade at the end converts this same directory and the release-5.0
    // lists could not be read from it afterwards.
    std::string release50 = lists(dir());

    migr51_test::Migr51Run migr51;
    // A second copy of the set for the two older programs, since they convert the files where they
    // are; the fixture's own set stays at release 5.0 for the upgrade.
    write_writers_set(migr51.drives);
    migr51.console.keys(migr51_test::keys_of_a_run);
    ASSERT_EQ(migr51.run(), 0);
    EXPECT_EQ(lists(migr51.drives.root('C')), release50) << "release 5.1";
    PosixOs os;
    // Runs on what migr5-1 has just left on these drives, so the order of the two runs matters:
    // 5.0 becomes 5.1 and then 6.
    ASSERT_EQ(test::run_migr60(os, migr51.drives), 0);
    EXPECT_EQ(lists(migr51.drives.root('C')), release50) << "release 6 by migr6-0";

    ToolResult upgrade = run_lura_data({"upgrade", "--yes", dir().string()}, "/");
    ASSERT_EQ(upgrade.status, 0) << upgrade.err;
    EXPECT_EQ(lists(dir()), release50) << "release 6 by upgrade";
}

// The README's examples, "$ lura-data ..." and what follows it in its
// block, are what the commands print for this set.
TEST_F(WritersLists, TheReadmeExamples) {
    std::ifstream readme(LURA_SOURCE_DIR "/README.md");
    std::string line;
    std::vector<std::pair<std::string, std::string>> examples;
    bool in_example = false;
    while (std::getline(readme, line)) {
        // Fences may be indented, commands may not. The test for npos must come first, because
        // compare throws when its start lies past the end of the line, as it would for a blank
        // one. A blank line inside an example therefore falls through to the last branch and is
        // kept as output.
        if (line.find_first_not_of(' ') != std::string::npos &&
            line.compare(line.find_first_not_of(' '), 3, "```") == 0) {
            in_example = false;
        } else if (line.rfind("$ lura-data ", 0) == 0) {
            examples.emplace_back(line.substr(2), "");
            in_example = true;
        } else if (in_example) {
            examples.back().second += line + "\n";
        }
    }
    // Without the count, a README in which no example was recognized would pass, as the loop below
    // would have nothing to run.
    ASSERT_EQ(examples.size(), 4u);
    for (const auto& [command, shown] : examples) {
        std::vector<std::string> args;
        std::istringstream words(command);
        for (std::string word; words >> word;) {
            // The words are split at white space alone, so an example with a quoted argument would
            // not be run as a shell runs it. The README's ~/lura is replaced by the fixture's
            // directory.
            args.push_back(word == "~/lura" ? dir().string() : word);
        }
        // Drops the leading "lura-data", as run_lura_data takes just the arguments.
        args.erase(args.begin());
        EXPECT_EQ(run_lura_data(args, dir()).out, shown) << command;
    }
}

TEST(WritersListsOfLurai, AFreshSetHasOneItemNeverSent) {
    // This test does not use the fixture, so it has to clear COLUMNS itself.
    unsetenv("COLUMNS");
    auto lurai = option_e_set();
    std::filesystem::path dir = lurai->drives.root('C');
    // With no rows the header is still printed, each column as narrow as its own title.
    EXPECT_EQ(run_lura_data({"submissions"}, dir).out, "DATE  ITEM  PUBLISHER  STATUS\n");
    EXPECT_EQ(run_lura_data({"items", "--never-sent"}, dir).out,
              "ITEM          DATE        SECOND DATE  SENT TO  PUBLISHED BY\n"
              "Test Poem #1  2027-03-05               0\n");
    EXPECT_EQ(run_lura_data({"publishers", "--never-used"}, dir).out,
              "PUBLISHER    ITEMS  PUBLISHED  LAST DATE\n"
              "Test Pub #1  0      0\n");
}

TEST(WritersListsOfNoSet, SayWhatIsMissing) {
    test::TempDrives drives;
    ToolResult result = run_lura_data({"submissions"}, drives.root('C'));
    EXPECT_EQ(result.status, 2);
    // The directory was not given as an argument, so the message names it as "." and not by its
    // path.
    EXPECT_EQ(result.err, "lura-data: no POEM6.DAT, POEMS.DAT or POEM.DAT in .\n");
}

}  // namespace
}  // namespace lura::lura_data_test
