// Two programs that write one data directory, started at once: the one that
// came first runs, the other says which program holds the directory and ends
// with status 1, an interactive one without touching the terminal, and
// nothing in the directory changes. The first one waits at its first
// question or screen while the second is started; each runs in tmux, the
// real programs on a release-5.0 set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "tests/migrate51/data_set50.h"
#include "tests/support/tmux_session.h"

namespace lura::test {
namespace {

namespace fs = std::filesystem;

struct Writer {
    const char* name;      // as the lock names it
    const char* command;   // DIR and BACKUP stand for the directories
    const char* waits_at;  // what it shows while it holds the directory
};

const Writer upgrade{"lura-data upgrade", "BIN/lura-data upgrade --backup-dir BACKUP DIR", "[y/N]"};
const Writer restore{"lura-data restore", "BIN/lura-data restore BACKUP DIR", nullptr};
const Writer migr51{"migr5-1", "cd DIR && BIN/migr5-1", "Then hit any key to continue."};
const Writer migr60{"migr6-0", "cd DIR && BIN/migr6-0", "5.1 to those needed by version 6.0."};
const Writer lurai{"lurai", "cd DIR && BIN/lurai", "Enter letter of choice."};

struct Pair {
    const Writer& first;
    const Writer& second;
};

std::string command_of(const Writer& writer, const TempDrives& drives) {
    std::string command = writer.command;
    for (const auto& [word, by] : {std::pair<std::string, std::string>{"BIN", LURA_BIN_DIR},
                                   {"BACKUP", (drives.root('B') / "backup").string()},
                                   {"DIR", drives.root('C').string()}}) {
        for (size_t at; (at = command.find(word)) != std::string::npos;) {
            command.replace(at, word.size(), by);
        }
    }
    return command;
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Every entry of the directory with its bytes.
std::map<std::string, std::string> entries_of(const fs::path& directory) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
        entries[entry.path().filename().string()] = read_all(entry.path());
    }
    return entries;
}

class WritersAtOnce : public ::testing::TestWithParam<Pair> {};

TEST_P(WritersAtOnce, TheSecondSaysWhoHoldsTheDirectoryAndChangesNothing) {
    const Pair& pair = GetParam();
    TempDrives drives("CBS");
    migr51_test::write_data_set(drives, migr51_test::sample_data_set());
    TmuxServer server;
    TmuxSession first(command_of(pair.first, drives), TmuxOptions().on(server));
    ASSERT_TRUE(first.wait_for(pair.first.waits_at));
    auto before = entries_of(drives.root('C'));

    fs::path status = drives.root('S') / "status";
    fs::path err = drives.root('S') / "err";
    TmuxSession second(
        command_of(pair.second, drives) + " 2>" + err.string() + "; echo $? >" + status.string(),
        TmuxOptions().on(server));
    ASSERT_TRUE(second.wait_for(
        [&](const std::string&) {
            std::string text = read_all(status);
            return !text.empty() && text.back() == '\n';
        },
        "the second writer's end"));
    EXPECT_EQ(read_all(status), "1\n");
    std::string said = read_all(err);
    EXPECT_NE(said.find(drives.root('C').string() + " is being changed by " + pair.first.name +
                        " (process "),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << "the terminal was touched: " << said;
    EXPECT_EQ(entries_of(drives.root('C')), before);
    EXPECT_FALSE(fs::exists(drives.root('B') / "backup"));
    // The first one is still at its screen, untouched.
    EXPECT_TRUE(first.wait_for(pair.first.waits_at));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, WritersAtOnce,
    ::testing::Values(Pair{upgrade, upgrade}, Pair{upgrade, restore}, Pair{upgrade, migr51},
                      Pair{upgrade, migr60}, Pair{upgrade, lurai}, Pair{migr51, upgrade},
                      Pair{migr51, restore}, Pair{migr51, migr51}, Pair{migr51, migr60},
                      Pair{migr60, migr60}, Pair{migr60, upgrade}, Pair{lurai, lurai},
                      Pair{lurai, upgrade}, Pair{lurai, migr51}),
    [](const ::testing::TestParamInfo<Pair>& info) {
        std::string name;
        for (const char* part : {info.param.first.name, "Then", info.param.second.name}) {
            for (const char* c = part; *c; ++c) {
                if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
            }
        }
        return name;
    });

// A reader takes no lock: it reads, and says on stderr that a writer is at
// work.
TEST(WritersAtOnce, AReaderSaysThatAWriterIsAtWork) {
    TempDrives drives("CBS");
    migr51_test::write_data_set(drives, migr51_test::sample_data_set());
    TmuxServer server;
    TmuxSession first(command_of(migr51, drives), TmuxOptions().on(server));
    ASSERT_TRUE(first.wait_for(migr51.waits_at));
    fs::path status = drives.root('S') / "status";
    fs::path err = drives.root('S') / "err";
    TmuxSession reader(std::string(LURA_BIN_DIR) + "/lura-data info " + drives.root('C').string() +
                           " >/dev/null 2>" + err.string() + "; echo $? >" + status.string(),
                       TmuxOptions().on(server));
    ASSERT_TRUE(reader.wait_for(
        [&](const std::string&) {
            std::string text = read_all(status);
            return !text.empty() && text.back() == '\n';
        },
        "the reader's end"));
    EXPECT_EQ(read_all(status), "0\n");
    EXPECT_NE(read_all(err).find("is being changed by migr5-1 (process "), std::string::npos)
        << read_all(err);
}

}  // namespace
}  // namespace lura::test
