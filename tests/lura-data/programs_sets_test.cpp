// lura-data on data sets as the programs leave them: a full initialization
// by LURAI, a release-5.0 set converted by migr5-1, and that set converted
// again by migr6-0.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "formats/release5.h"
#include "formats/release6.h"
#include "tests/lura-data/lura_data_run.h"
#include "tests/migrate51/data_set50.h"
#include "tests/migrate60/release51_set.h"

namespace lura::lura_data_test {
namespace {

using Json = nlohmann::json;

// The rows of a query, each row its columns joined by "|".
std::vector<std::string> query(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    // Opened read-only, so a database the export did not make is a failure here and is not created
    // empty.
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // A statement that failed to prepare is null and gives no rows. The loop also ends on a step
    // error, which then shows as rows missing from the comparison.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            // The text is copied at once because SQLite may release it at the next step. A NULL
            // column is spelled out, so the values 3 and NULL give "3|NULL".
            row += (column ? "|" : "") +
                   std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one
    // open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The records of one file of a dump --format json.
Json dumped_records(const std::string& dump, const std::string& file) {
    // Returns a copy of the records, as the parsed document ends with this function. A dump
    // without "files" yields null there, which has nothing to loop over, and so ends in the
    // failure below.
    Json document = Json::parse(dump);
    for (const Json& entry : document["files"]) {
        if (entry["name"] == file) return entry["records"];
    }
    // An ASSERT cannot be used in a function that returns a value. The empty array lets a caller's
    // own check of the size stop its test.
    ADD_FAILURE() << file << " not in the dump";
    return Json::array();
}

class ProgramSets : public ::testing::Test {
  protected:
    // Exports go here, outside the data directory, so that a database written by a test cannot
    // show up as a change to the set.
    std::filesystem::path output_ =
        std::filesystem::temp_directory_path() / ("lura-data-export-" + std::to_string(getpid()));
    void SetUp() override { std::filesystem::create_directories(output_); }
    void TearDown() override { std::filesystem::remove_all(output_); }

    // Every subcommand leaves the directory as it was.
    void expect_read_only(const std::filesystem::path& directory,
                          const std::vector<std::string>& args) {
        // Comparing the maps catches a file added, removed or altered in its bytes, but not a
        // changed time stamp. The message uses args[0], so the arguments must not be empty.
        auto before = snapshot_of(directory);
        ToolResult result = run_lura_data(args, directory);
        EXPECT_EQ(snapshot_of(directory), before) << args[0] << " changed the data directory";
    }
};

TEST_F(ProgramSets, FullInitializationByLurai) {
    // The run owns the drives the set lies on, so it is kept until the test ends.
    auto lurai = option_e_set();
    std::filesystem::path dir = lurai->drives.root('C');

    ToolResult info = run_lura_data({"info"}, dir);
    EXPECT_EQ(info.status, 0) << info.err;
    // Only the first line is compared. No directory was given, so the path in it is the one the
    // tool was started in.
    EXPECT_EQ(info.out.substr(0, info.out.find('\n')),
              "Data set in " + dir.string() + ": release 6");
    // The 184 bytes are 2 records of 92, the same 2 that the dump below must list.
    EXPECT_NE(info.out.find("POEM6.DAT          184     92        2       0        1"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("  Front-screen name:       Welcome\n"), std::string::npos);
    Json document = Json::parse(run_lura_data({"info", "--json"}, dir).out);
    EXPECT_EQ(document["release"], "6");
    EXPECT_TRUE(document["meaning"].is_null());
    EXPECT_EQ(document["settings"]["computer_configuration"],
              "B, one or more floppy disk drives of at least 720k bytes");

    // A sound set gives no output at all and status 0; findings would give status 1.
    ToolResult check = run_lura_data({"check", "."}, dir);
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "");

    ToolResult dump = run_lura_data({"dump", "--format", "json"}, dir);
    ASSERT_EQ(dump.status, 0) << dump.err;
    // Record 0 is the header, so the first poem is at index 1 although its entry number is 0.
    Json items = dumped_records(dump.out, "POEM6.DAT");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]["item_title"], "Test Poem #1");
    EXPECT_EQ(items[1]["item_date"], "2027-03-05");
    EXPECT_TRUE(items[1]["second_item_date"].is_null());
    // Without --all-cells the dump leaves out empty cells, while the export further down writes a
    // row for them too: 2 cells here against 32763 there.
    Json cells = dumped_records(dump.out, "STAT.DAT");
    ASSERT_EQ(cells.size(), 2u) << "only the two dated cells are not empty";
    EXPECT_EQ(cells[0]["record"], 163);
    EXPECT_EQ(cells[1]["row"], 198);

    std::filesystem::path database = output_ / "fresh.db";
    ToolResult exported = run_lura_data({"export", "--sqlite", database.string()}, dir);
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The header is not exported as an item: two records in the dump, one row in the table.
    EXPECT_EQ(query(database, "SELECT item_title, item_row FROM items"),
              std::vector<std::string>{"Test Poem #1|0"});
    EXPECT_EQ(query(database, "SELECT count(*) FROM submissions WHERE item_title = 'Test Poem #1'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(query(database, "SELECT count(*) FROM status_cells"),
              std::vector<std::string>{"32763"});

    // The second export gets a file name of its own, so it does not depend on what the tool does
    // with an existing database.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"info"},
             {"check"},
             {"dump", "--all-cells"},
             {"export", "--sqlite", (output_ / "again.db").string()}}) {
        expect_read_only(dir, args);
    }
}

// The sample release-5.0 set converted by migr5-1: two items in rows 0 and
// 1, three publishers, a 6 in column 1 of row 1.
std::unique_ptr<migr51_test::Migr51Run> converted_by_migr51() {
    // The set is written before the run that converts it. Each test calls this for a set of its
    // own, because the release-6 test goes on to convert the drives again.
    auto run = std::make_unique<migr51_test::Migr51Run>();
    migr51_test::write_data_set(run->drives, migr51_test::sample_data_set());
    run->console.keys(migr51_test::keys_of_a_run);
    EXPECT_EQ(run->run(), 0);
    return run;
}

// Serves both POEMS.DAT and POEM6.DAT, so the second conversion is held to the values of the
// first. The size is asserted before any indexing, but a failure there returns only from this
// helper and the calling test goes on.
void expect_sample_items(const Json& records) {
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["header"], true);
    EXPECT_EQ(records[0]["header_value"], 1);
    EXPECT_EQ(records[1]["entry"], 0);
    EXPECT_EQ(records[1]["item_title"], "The Raven Again");
    EXPECT_EQ(records[1]["item_date"], "2027-03-05");
    EXPECT_TRUE(records[1]["second_item_date"].is_null());
    EXPECT_EQ(records[1]["item_row"], 0);
    EXPECT_EQ(records[2]["item_title"], "Ode to a Floppy Disk");
    EXPECT_EQ(records[2]["item_date"], "2026-12-20");
    EXPECT_EQ(records[2]["item_row"], 1);
}

// Comparing with a single row also demands that the other two publishers have no submission of
// this title.
const std::vector<std::string> submissions_of_the_ode = {
    "Ode to a Floppy Disk|Publisher 1|6|2027-03-05"};
// SQL promises no row order without ORDER BY, and the comparison is by position.
const std::string submissions_query =
    "SELECT item_title, publisher_name, status_value, cell_date FROM submissions "
    "WHERE item_title = 'Ode to a Floppy Disk' ORDER BY publisher_name";

TEST_F(ProgramSets, Release50SetConvertedByMigr51) {
    auto migr51 = converted_by_migr51();
    std::filesystem::path dir = migr51->drives.root('C');

    // Started in output_ with the set as an argument, so the answer can only come from the
    // argument, not from the current directory.
    Json info = Json::parse(run_lura_data({"info", "--json", dir.string()}, output_).out);
    EXPECT_EQ(info["release"], "5.1");
    EXPECT_TRUE(info["meaning"].is_null());
    EXPECT_TRUE(info["settings"].is_null());

    ToolResult check = run_lura_data({"check"}, dir);
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "");

    ToolResult dump = run_lura_data({"dump", "--format", "json"}, dir);
    ASSERT_EQ(dump.status, 0) << dump.err;
    expect_sample_items(dumped_records(dump.out, "POEMS.DAT"));
    Json cells = dumped_records(dump.out, "STAT.DAT");
    // Searched by row and column, so the test does not depend on how many other cells the dump
    // lists before it.
    auto summary = std::find_if(cells.begin(), cells.end(), [](const Json& cell) {
        return cell["row"] == 198 && cell["column"] == 1;
    });
    // Must stop the test here, as the next line dereferences the iterator.
    ASSERT_NE(summary, cells.end());
    // Of the 14, 4 is the value proper and the remaining 10 the mark.
    EXPECT_EQ((*summary)["status_value"], 14) << "4 and the summary mark";

    // The name is in lower case and comes before the option: the tool has to match it to POEMS.DAT
    // and accept that order.
    ToolResult csv = run_lura_data({"dump", "poems.dat", "--format", "csv"}, dir);
    EXPECT_EQ(csv.status, 0) << csv.err;
    // The header is left out, so the lines begin at record 2, which is entry 0. A missing second
    // date is an empty field here, where the JSON has null.
    EXPECT_EQ(csv.out,
              "record,entry,item_title,item_date,second_item_date,item_row\n"
              "2,0,The Raven Again,2027-03-05,,0\n"
              "3,1,Ode to a Floppy Disk,2026-12-20,,1\n");

    std::filesystem::path database = output_ / "release51.db";
    ASSERT_EQ(run_lura_data({"export", "--sqlite", database.string()}, dir).status, 0);
    EXPECT_EQ(query(database, submissions_query), submissions_of_the_ode);
    // The parentheses around the expected vector keep the macro from taking the comma between its
    // braces as the start of another argument.
    EXPECT_EQ(query(database,
                    "SELECT publisher_index, publisher FROM publisher_details "
                    "WHERE publisher_index IN (2, 3)"),
              (std::vector<std::string>{"2|2", "3|NULL"}));
}

TEST_F(ProgramSets, ThatSetConvertedAgainByMigr60) {
    auto migr51 = converted_by_migr51();
    PosixOs os;
    // Works on the drives migr5-1 has just converted. A failed conversion ends the test, since the
    // checks below would only be reading a release-5.1 set.
    ASSERT_EQ(test::run_migr60(os, migr51->drives), 0);
    std::filesystem::path dir = migr51->drives.root('C');

    ToolResult info = run_lura_data({"info", "--json"}, dir);
    EXPECT_EQ(Json::parse(info.out)["release"], "6");
    ToolResult check = run_lura_data({"check"}, dir);
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "");

    // Two files are named, so the dump is limited by arguments, with the option after them.
    ToolResult dump = run_lura_data({"dump", "POEM6.DAT", "PUBAMP6.DAT", "--format", "json"}, dir);
    ASSERT_EQ(dump.status, 0) << dump.err;
    Json items = dumped_records(dump.out, "POEM6.DAT");
    expect_sample_items(items);
    EXPECT_EQ(items[2]["item_value"], 0);
    // The array counts from zero, so the third publisher is at index 2. Its fields show what a
    // publisher without details of its own is given.
    Json details = dumped_records(dump.out, "PUBAMP6.DAT");
    ASSERT_EQ(details.size(), 3u) << "one per publisher";
    EXPECT_EQ(details[2]["detail_field_1"], "Publisher 3");
    EXPECT_EQ(details[2]["detail_field_7"], "0NONE");
    EXPECT_EQ(details[2]["category_marks"], "");

    std::filesystem::path database = output_ / "release6.db";
    // The directory is an argument again and stands before the option; the tool itself runs in
    // output_.
    ASSERT_EQ(
        run_lura_data({"export", dir.string(), "--sqlite", database.string()}, output_).status, 0);
    // The same expected row as after the first conversion: status, publisher and date must come
    // through the second one unchanged.
    EXPECT_EQ(query(database, submissions_query), submissions_of_the_ode);
}

}  // namespace
}  // namespace lura::lura_data_test
