// Option E where a data file's name is a link: a file is never made through
// a link that leads nowhere (the step ends on its write failure and the
// report names the link and where it points), while a link to a file is
// followed and the report names the file it leads to.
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

}  // namespace
}  // namespace lura::lurai_test
