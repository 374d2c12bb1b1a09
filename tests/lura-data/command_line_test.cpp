// lura-data's command line: help, exit statuses for scripts, and an export
// that replaces nothing unasked and leaves no half-written database.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/lura-data/lura_data_run.h"

namespace lura::lura_data_test {
namespace {

// Each test runs the lura-data program through run_lura_data and judges it by exit status, by the
// text on its two output streams and by the files left behind. The fixture builds a small data set
// of two files in a scratch directory before each test and deletes the whole tree after it, so a
// test may add files, links or a mount without affecting the next. Relative names in the arguments
// start from the directory passed as the second argument: data_ when a test names LURA itself,
// set_ when it leaves the directory out.
class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(data_ / "LURA");
        // Two records of 63 bytes: a header of 2 + 61, then one publisher of 60 + 1 + 2. The +
        // binds tighter than <<, so the record is joined before it is written, and the unnamed
        // stream closes at the end of the statement, before the tool can read the file.
        std::ofstream(data_ / "LURA" / "PUB.DAT", std::ios::binary)
            << encode_int16(0) + spaces(61) + fixed_text("Pub", 60) + "Y" + encode_int16(0);
        std::ofstream(data_ / "LURA" / "REMIND.DAT", std::ios::binary)
            << encode_int16(0) + spaces(67);
    }
    void TearDown() override { std::filesystem::remove_all(data_); }

    // The process id keeps test programs running at the same time apart. Tests within one process
    // share the path, which is why TearDown has to empty it.
    std::filesystem::path data_ =
        std::filesystem::temp_directory_path() / ("lura-data-cli-" + std::to_string(getpid()));
    // Must stay below data_: members are initialized in the order of their declaration, and this
    // one reads data_.
    std::filesystem::path set_ = data_ / "LURA";
};

TEST_F(CommandLine, HelpForTheToolAndEverySubcommand) {
    ToolResult help = run_lura_data({"--help"}, data_);
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"info", "check", "dump", "export"}) {
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
        ToolResult own = run_lura_data({command, "--help"}, data_);
        EXPECT_EQ(own.status, 0) << command;
        EXPECT_NE(own.out.find("DIR"), std::string::npos) << command << own.out;
    }
}

TEST_F(CommandLine, VersionOfTheRelease) {
    ToolResult version = run_lura_data({"--version"}, data_);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "lura-data (LURA " LURA_VERSION ")\n");
}

// Blank lines inside the text come back as empty strings, which the help test needs to find the
// end of the listing. A newline at the very end adds no extra line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The overview lists each subcommand on one line; its own --help has the
// whole description. Nothing is wider than a terminal of 80 columns.
TEST_F(CommandLine, HelpListsEachSubcommandOnOneLineWithinEightyColumns) {
    struct Subcommand {
        const char* name;
        const char* described;  // a part of its own --help only
    };
    // In the order in which the help lists them, since the loop below compares by position. Each
    // phrase must be absent from the overview and stand unbroken on one line of the subcommand's
    // own help, as a line break inside it would defeat the search.
    const std::vector<Subcommand> subcommands = {
        {"info", "printer features"},       {"check", "FILE record N"},
        {"dump", "code page 437"},          {"export", "publisher_details"},
        {"upgrade", "lura-data restore"},   {"restore", "byte for byte"},
        {"submissions", "status 3"},        {"items", "item dates"},
        {"publishers", "latest cell date"}, {"report", "OUT.html"},
    };
    ToolResult help = run_lura_data({"--help"}, data_);
    std::vector<std::string> listing;
    bool in_listing = false;
    for (const std::string& line : lines_of(help.out)) {
        // size() counts bytes, so a character of several bytes counts more than its one column.
        EXPECT_LE(line.size(), 80u) << line;
        if (line == "Subcommands:") {
            in_listing = true;
        } else if (in_listing && !line.empty()) {
            // A description wrapped onto a second line would land here as an entry of its own and
            // make the count below too high.
            listing.push_back(line);
        } else {
            in_listing = false;
        }
    }
    // ASSERT rather than EXPECT: with a shorter listing, listing[n] would read past its end.
    ASSERT_EQ(listing.size(), subcommands.size()) << help.out;
    for (size_t n = 0; n < subcommands.size(); ++n) {
        const Subcommand& sub = subcommands[n];
        // rfind with position 0 tests only the start of the line. The space after the name keeps a
        // longer word that begins with it from matching.
        EXPECT_EQ(listing[n].rfind("  " + std::string(sub.name) + " ", 0), 0u) << listing[n];
        EXPECT_EQ(help.out.find(sub.described), std::string::npos) << sub.name;
        ToolResult own = run_lura_data({sub.name, "--help"}, data_);
        EXPECT_NE(own.out.find(sub.described), std::string::npos) << sub.name << own.out;
        for (const std::string& line : lines_of(own.out)) {
            EXPECT_LE(line.size(), 80u) << sub.name << ": " << line;
        }
    }
}

TEST_F(CommandLine, TroubleIsStatus2) {
    struct Case {
        std::vector<std::string> args;
        const char* said;  // on standard error
    };
    // NOTES.TXT is refused as a name, whereas POEM6.DAT is refused because the fixture did not
    // create it; the two messages must differ.
    for (const Case& c : std::vector<Case>{
             {{}, "subcommand"},
             {{"frobnicate"}, "subcommand"},
             {{"info", "no-such-dir"}, "no-such-dir"},
             {{"check", "no-such-dir"}, "no-such-dir"},
             {{"dump", "no-such-dir"}, "no-such-dir"},
             {{"export", "no-such-dir", "--sqlite", "out.db"}, "no-such-dir"},
             {{"export", "LURA"}, "--sqlite"},
             {{"dump", "LURA", "--format", "xml"}, "xml"},
             {{"dump", "LURA", "NOTES.TXT"}, "not a file of a LURA data set"},
             {{"dump", "LURA", "POEM6.DAT"}, "no such file"},
             {{"dump", "LURA", "--format", "csv"}, "one file"},
         }) {
        ToolResult result = run_lura_data(c.args, data_);
        // The first case has no arguments, so args[0] must not be read there.
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(result.status, 2) << shown << ": " << result.out << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << shown << ": " << result.err;
        // CLI11's messages as the tool's own.
        EXPECT_EQ(result.err.rfind("lura-data: ", 0), 0u) << shown << ": " << result.err;
        EXPECT_EQ(result.out.find("Data set"), std::string::npos);
    }
}

// A directory's name may hold an escape sequence (this one sets the
// terminal's title): every command prints it quoted, never as it is.
TEST_F(CommandLine, EveryCommandQuotesANameThatHoldsAControlByte) {
    const std::string odd = "set\x1b]0;pwned\x07";
    // The runs work on this copy, which leaves set_ as SetUp wrote it.
    std::filesystem::copy(set_, data_ / odd);
    // With this file in place and no --force, the export has to refuse and so to print the
    // database's name.
    std::ofstream(data_ / (odd + ".db")) << "keep me";
    // Shell quoting with the opening quote left out: the search starts inside the first quoted
    // part, so it also matches when a path precedes the name.
    const std::string quoted = "set'$'\\033'']0;pwned'$'\\a'";
    const std::vector<std::string> runs[] = {
        {"info", odd},
        {"check", odd + "/missing"},
        {"dump", odd, "POEM6.DAT"},
        {"export", odd, "--sqlite", odd + ".db"},
        {"upgrade", "--yes", odd},
        {"restore", odd, odd},
    };
    for (const std::vector<std::string>& args : runs) {
        ToolResult result = run_lura_data(args, data_);
        // Some of these runs report on standard output and others fail on standard error, so both
        // are searched and the status is left unchecked.
        std::string said = result.out + result.err;
        EXPECT_EQ(said.find_first_of("\x1b\x07"), std::string::npos) << args[0] << ": " << said;
        EXPECT_NE(said.find(quoted), std::string::npos) << args[0] << ": " << said;
    }
}

TEST_F(CommandLine, AWordThatIsNoSubcommandIsNamedWithTheSubcommands) {
    ToolResult result = run_lura_data({"frobnicate", "LURA"}, data_);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(
        result.err.rfind("lura-data: frobnicate is not a subcommand; the subcommands are ", 0), 0u)
        << result.err;
    for (const char* command : {"info", "check", "dump", "export", "upgrade", "restore"}) {
        EXPECT_NE(result.err.find(command), std::string::npos) << command;
    }
    // One newline means that the whole message, list included, is a single line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST_F(CommandLine, DumpOfOneFileNamedInAnyCase) {
    // The only operand is a file name, so the data set is the current directory, set_.
    ToolResult dump = run_lura_data({"dump", "pub.dat"}, set_);
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::string spaces_in_hex;
    // The 61 spaces of the header print as 122 hex digits. Records count from 1 but entries from
    // 0, so the publisher is record 2 and entry 0, its name shown without the padding.
    for (int byte = 0; byte < 61; ++byte) spaces_in_hex += "20";
    EXPECT_EQ(dump.out,
              "PUB.DAT (63-byte records), 2 records\n"
              "record 1 (header)\n"
              "  header_value  0\n"
              "  rest          " +
                  spaces_in_hex +
                  "\n"
                  "record 2 (entry 0)\n"
                  "  publisher_name  Pub\n"
                  "  flag            Y\n"
                  "  value           0\n");
}

TEST_F(CommandLine, ExportReplacesAnExistingDatabaseOnlyWhenForced) {
    std::filesystem::path database = data_ / "out.db";
    std::ofstream(database) << "keep me";
    ToolResult refused = run_lura_data({"export", "LURA", "--sqlite", "out.db"}, data_);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    // Were the file gone, [] would yield an empty string and the comparison would fail.
    EXPECT_EQ(snapshot_of(data_)["out.db"], "keep me");

    ToolResult forced = run_lura_data({"export", "LURA", "--sqlite", "out.db", "--force"}, data_);
    EXPECT_EQ(forced.status, 0) << forced.err;
    // The first 15 bytes of SQLite's file header; the 16th is a zero byte, left out here.
    EXPECT_EQ(snapshot_of(data_)["out.db"].substr(0, 15), "SQLite format 3");
}

// Whatever path reaches the data directory (its own, a link to it, ".."),
// and whatever name reaches a file of the set (a link to it, a second
// one), export and report write into neither, forced or not.
TEST_F(CommandLine, ExportAndReportNeverWriteOverAFileOfTheDataSet) {
    std::filesystem::create_directory_symlink(set_, data_ / "through-a-link");
    // Has to exist, since a path through inner/.. is resolved one directory at a time.
    std::filesystem::create_directories(data_ / "inner");
    std::filesystem::create_symlink(set_ / "PUB.DAT", data_ / "linked.out");
    std::filesystem::create_hard_link(set_ / "PUB.DAT", data_ / "hard.out");
    // Taken after the links are made, so that they belong to the expected state.
    std::map<std::string, std::string> before = snapshot_of(data_);
    // On a case-sensitive file system pub.dat does not exist yet, so it must be refused for its
    // directory. The hard link is the opposite: it lies outside the set and has no target to
    // follow, and only the file's identity gives it away.
    for (const char* output :
         {"pub.dat", "../through-a-link/PUB.DAT", "../through-a-link/../inner/../LURA/PUB.DAT",
          "../linked.out", "../hard.out"}) {
        for (const char* command : {"export", "report"}) {
            SCOPED_TRACE(std::string(command) + " " + output);
            ToolResult refused =
                run_lura_data({command, command == std::string("export") ? "--sqlite" : "--html",
                               output, "--force"},
                              set_);
            EXPECT_EQ(refused.status, 2);
            EXPECT_NE(refused.err.find("never writes into the data set"), std::string::npos)
                << refused.err;
            EXPECT_EQ(snapshot_of(data_), before);
        }
    }
}

// The message names the database the user asked for, not the draft that
// the export writes first.
TEST_F(CommandLine, AFailedExportNamesTheDatabase) {
    ToolResult result = run_lura_data({"export", "LURA", "--sqlite", "nodir/out.db"}, data_);
    EXPECT_EQ(result.status, 2);
    // The whole text is compared, so a draft's name anywhere in the message fails the test.
    EXPECT_EQ(result.err, "lura-data: nodir/out.db: No such file or directory\n");
}

// On a full disk the export fails and leaves neither the database nor any
// part of it.
TEST_F(CommandLine, FailedExportLeavesNoDatabase) {
    std::filesystem::path small = data_ / "small";
    std::filesystem::create_directories(small);
    // Mounting needs privileges that many test environments lack; the test is then skipped, not
    // failed.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    // About three times the 64 KiB of the small file system, so that the export runs out of space.
    std::ofstream(set_ / "STAT.DAT", std::ios::binary) << std::string(196578, '\0');
    ToolResult result = run_lura_data({"export", "LURA", "--sqlite", "small/out.db"}, data_);
    std::vector<std::string> left;
    // Any name counts, so a leftover draft or journal fails the test as well. The names are
    // gathered now because unmounting discards the contents of a tmpfs.
    for (const auto& entry : std::filesystem::directory_iterator(small)) {
        left.push_back(entry.path().filename().string());
    }
    // Comes before the checks and before TearDown, which could not remove a directory that is
    // still a mount point. The loop's iterator is already closed here; an open one would keep the
    // mount busy.
    umount(small.c_str());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("no database written"), std::string::npos) << result.err;
    EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace lura::lura_data_test
