// LURAI where a name it writes is a link: a file is never made through a
// link that leads nowhere (the step ends on its write failure and the
// report names the link and where it points), while a link to a file is
// followed and the report names the file it leads to. So for option E's
// data files, NAME.DAT and the files option A copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/setup/lurai_run.h"

namespace lura::lurai_test {
namespace {

namespace fs = std::filesystem;

const Text option_e_keys = "EYxx";

TEST(OptionEThroughLinks, ALinkToNothingIsNeverFollowedToMakeAFile) {
    for (const char* name : {"PUB.DAT", "POEM6.DAT", "STAT.DAT"}) {
        SCOPED_TRACE(name);
        LuraiRun run;
        run.drives.write_file('C', "NAME.DAT", settings_record("BPA", 0, "N0000000"));
        fs::path directory = run.drives.root('C');
        fs::path outside = directory.parent_path() / "outside" / name;
        fs::create_symlink(outside, directory / name);
        run.console.keys(option_e_keys);
        EXPECT_EQ(run.run(), 1);
        EXPECT_FALSE(fs::exists(outside.parent_path()));
        EXPECT_EQ(fs::read_symlink(directory / name), outside);
        ASSERT_FALSE(run.report.empty());
        const std::string& failure = run.report.back();
        EXPECT_NE(
            failure.find(std::string("creating C:\\") + name + " (" + (directory / name).string() +
                         "): it is a link to " + outside.string() + ", which leads nowhere"),
            std::string::npos)
            << failure;
    }
}

TEST(OptionEThroughLinks, ALinkToAFileIsFollowedAndTheReportNamesWhereItLeads) {
    LuraiRun run;
    run.drives.write_file('C', "NAME.DAT", settings_record("BPA", 0, "N0000000"));
    fs::path directory = run.drives.root('C');
    fs::path elsewhere = directory.parent_path() / "PUB.DAT";
    std::ofstream(elsewhere) << "old publishers";
    fs::create_symlink(elsewhere, directory / "PUB.DAT");
    run.console.keys(option_e_keys);
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(fs::is_symlink(directory / "PUB.DAT"));
    EXPECT_NE(fs::file_size(elsewhere), 14u);
    bool named = false;
    for (const std::string& line : run.report) {
        named |= line == "changed C:\\PUB.DAT (" + (directory / "PUB.DAT").string() +
                             ", a link to " + elsewhere.string() + ")";
    }
    EXPECT_TRUE(named) << testing::PrintToString(run.report);
}

TEST(NameDatThroughLinks, ALinkToNothingIsNeverFollowedToMakeIt) {
    LuraiRun run;
    fs::path directory = run.drives.root('C');
    fs::path outside = directory.parent_path() / "outside" / "NAME.DAT";
    fs::create_symlink(outside, directory / "NAME.DAT");
    // The chained run of a first run: NAME.DAT is made at option A's end.
    run.console.keys("b" + plain_answers_a_to_d);
    EXPECT_EQ(run.run(), 1);
    EXPECT_FALSE(fs::exists(outside.parent_path()));
    EXPECT_EQ(fs::read_symlink(directory / "NAME.DAT"), outside);
    std::string report = testing::PrintToString(run.report);
    EXPECT_NE(report.find("which leads nowhere"), std::string::npos) << report;
}

// Option A copies the program disk into C:\LURA, where one of its names is
// a link to nothing: that one file is not made, the others are copied.
TEST(ProgramCopyThroughLinks, ALinkToNothingIsNeverFollowedAndTheRestIsCopied) {
    LuraiRun run("CA");
    run.drives.write_file('C', "NAME.DAT", settings_record("BPA", 0, "N0000000"));
    run.drives.write_file('A', "LURA.EXE", "MZ the main program");
    run.drives.write_file('A', "HELP.TXT", "help text");
    fs::path lura = run.drives.root('C') / "LURA";
    fs::create_directory(lura);
    fs::path outside = run.drives.root('C').parent_path() / "outside" / "HELP.TXT";
    fs::create_symlink(outside, lura / "HELP.TXT");
    run.console.keys("adncLURA" + enter + "ax" + "xx" + escape);
    EXPECT_EQ(run.run(), 1);
    EXPECT_FALSE(fs::exists(outside.parent_path()));
    EXPECT_EQ(fs::read_symlink(lura / "HELP.TXT"), outside);
    EXPECT_TRUE(run.drives.exists('C', "LURA/LURA.EXE"));
    ASSERT_FALSE(run.report.empty());
    const std::string& failure = run.report.back();
    EXPECT_NE(failure.find("to C:\\LURA\\HELP.TXT (" + (lura / "HELP.TXT").string() +
                           "): it is a link to " + outside.string() + ", which leads nowhere"),
              std::string::npos)
        << failure;
}

}  // namespace
}  // namespace lura::lurai_test
