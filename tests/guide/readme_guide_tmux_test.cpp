// The README's user guide, command by command: every `sh` block is run as a
// user would run it, in a home directory of its own, with the keys the guide
// tells the user to press.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/migrate51/data_set50.h"
#include "tests/support/test_system.h"
#include "tests/support/tmux_session.h"

namespace lura::guide_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDrives;
using ::testing::HasSubstr;
using ::testing::Not;

// The `sh` blocks of the README in order, each without its fences and with
// the indentation of its fence removed.
std::vector<std::string> shell_blocks() {
    std::ifstream readme(LURA_SOURCE_DIR "/README.md");
    const std::regex opening(R"(^( *)```sh *$)");
    const std::regex closing(R"(^ *``` *$)");
    std::vector<std::string> blocks;
    std::string line;
    std::string indent;
    bool inside = false;
    while (std::getline(readme, line)) {
        std::smatch match;
        if (!inside && std::regex_match(line, match, opening)) {
            inside = true;
            indent = match[1];
            blocks.emplace_back();
        } else if (inside && std::regex_match(line, closing)) {
            inside = false;
        } else if (inside) {
            blocks.back() +=
                (line.rfind(indent, 0) == 0 ? line.substr(indent.size()) : line) + "\n";
        }
    }
    return blocks;
}

// The blocks in the order the guide gives them; each test below runs its own.
enum GuideBlock : size_t {
    first_setup,
    list_setup,
    read_data,
    check_lura_exe,
    upgrade,
    check_upgraded,
    undo_upgrade,
    back_up,
    convert,
    list_converted,
    put_backup_back,
    set_up_converted,
    look_into,
    check_terminal,
    guide_blocks,
};

// A block's text, after a check that the guide still has it where the tests
// expect it.
std::string guide_block(GuideBlock which, const std::string& contains) {
    std::vector<std::string> blocks = shell_blocks();
    if (which >= blocks.size()) {
        ADD_FAILURE() << "the README has no shell block " << which;
        return "false\n";
    }
    EXPECT_THAT(blocks[which], HasSubstr(contains)) << "shell block " << which;
    return blocks[which];
}

TEST(ReadmeGuide, EveryShellBlockIsRunByATest) {
    EXPECT_EQ(shell_blocks().size(), guide_blocks)
        << "a shell block of the README that no test runs, or one gone";
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every regular file of a directory, by name, with its contents.
std::map<std::string, std::string> files_of(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        if (entry.is_regular_file()) files[entry.path().filename()] = read_file(entry.path());
    }
    return files;
}

// The names of the files that differ between two directories' contents:
// missing on either side or of other bytes. Empty when they are the same.
std::vector<std::string> differing_files(const std::map<std::string, std::string>& actual,
                                         const std::map<std::string, std::string>& expected) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : expected) {
        auto found = actual.find(name);
        if (found == actual.end() || found->second != bytes) names.push_back(name);
    }
    for (const auto& [name, bytes] : actual) {
        if (!expected.contains(name)) names.push_back(name);
    }
    return names;
}

// A user's home directory, with the programs on the PATH.
class Home {
  public:
    Home() : drives_("H") {}
    fs::path path() const { return drives_.root('H'); }

    // The block as a script in the home directory: the command that runs it
    // there, stopping at the first command that fails.
    std::string script(const std::string& block) {
        fs::path file = path() / (".guide-" + std::to_string(++scripts_) + ".sh");
        write_file(file, block);
        return "sh -e " + quoted(file);
    }
    std::string search_path() const {
        const char* inherited = std::getenv("PATH");
        return std::string(LURA_BIN_DIR) + ":" +
               (inherited != nullptr ? inherited : "/usr/bin:/bin");
    }

    struct Outcome {
        int status;
        std::string output;  // standard output and standard error
    };
    // A block without screens.
    Outcome run(const std::string& block) {
        std::string command = "cd " + quoted(path()) + " && HOME=" + quoted(path()) + " PATH='" +
                              search_path() + "' " + script(block) + " 2>&1";
        Outcome outcome{-1, ""};
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return outcome;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
        int status = pclose(pipe);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }
    // A block with screens, in a terminal of 80x25; the shell shows its exit
    // status when it ends.
    std::unique_ptr<test::TmuxSession> start(const std::string& block) {
        // PATH on the command line: tmux gives the pane the PATH of its client.
        return std::make_unique<test::TmuxSession>(
            "PATH='" + search_path() + "' " + script(block) + "; echo \"exit status $?\"",
            test::TmuxOptions()
                .in(path().string())
                .with("HOME=" + path().string())
                .with("LANG=C.UTF-8"));
    }

  private:
    TempDrives drives_;
    int scripts_ = 0;
};

// One key (pressed until the next screen shows) or one line ended with Enter.
struct Step {
    std::string key_or_line;
    bool line;
    std::string then_shows;
};

void take_steps(test::TmuxSession& session, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (step.line) {
            if (!step.key_or_line.empty()) session.send_text(step.key_or_line);
            session.send_key("Enter");
            ASSERT_TRUE(session.wait_for(step.then_shows)) << step.then_shows;
        } else {
            ASSERT_TRUE(session.type_until(step.key_or_line, step.then_shows)) << step.then_shows;
        }
    }
}

const std::map<std::string, std::string> program_disk = {
    {"LURA.EXE", "MZ the main program"},
    {"LURA.OVL", "an overlay"},
    {"READ.ME", "notes of the release"},
};

TEST(ReadmeGuide, FirstTimeSetupFromAProgramDisk) {
    Home home;
    fs::create_directory(home.path() / "lura-disk");
    for (const auto& [name, bytes] : program_disk)
        write_file(home.path() / "lura-disk" / name, bytes);

    auto session = home.start(guide_block(first_setup, "lurai"));
    ASSERT_TRUE(session->wait_for("Enter letter of choice."));
    take_steps(*session,
               {
                   {"f", false, "Hit any key to proceed through these options."},
                   {"x", false, "Type the letter defining your configuration"},
                   {"d", false, "Are the hard drive and Lura subdirectory the defaults?"},
                   {"y", false, "Enter the letter of the floppy drive containing the LURA"},
                   {"a", false, "The LURA programs will now be copied to the hard drive."},
                   {"x", false, "combination that works with your printer."},
                   {"a", false, "First names look great!"},
                   {"Jane", true, "program generates.  You can type up to 30 letters."},
                   {"Jane Q. Poet", true, "First your street address."},
                   {"12 Elm St", true, "Now enter your city."},
                   {"Springfield", true, "Now enter the 2 letter abbreviation of your state."},
                   {"il", true, "Enter your ZIP code."},
                   {"62701", true, "You have entered the following name and address data:"},
                   {"x", false, "items you write."},
                   {"a", false, "ESC key - Publisher Categories OK"},
                   {"a", false, "Enter the publisher category you want to add"},
                   {"Fem", true, "ESC key - Publisher Categories OK"},
               });
    ASSERT_TRUE(session->press_key_until("Escape", "exit status", 120s));
    ASSERT_TRUE(session->wait_for("exit status 0")) << session->capture();
    // The report below the last screen names what the copy brought.
    EXPECT_THAT(session->capture_with_history(), HasSubstr("copied A:\\LURA.EXE ("));

    fs::path lura = home.path() / "lura";
    std::map<std::string, std::string> files = files_of(lura);
    for (const auto& [name, bytes] : program_disk) EXPECT_EQ(files[name], bytes) << name;
    const std::map<std::string, size_t> data_set_sizes = {
        {"POEM6.DAT", 184},  {"PUB.DAT", 126},     {"PUBAMP6.DAT", 38070},
        {"REMIND.DAT", 138}, {"STAT.DAT", 196578},
    };
    for (const auto& [name, size] : data_set_sizes) EXPECT_EQ(files[name].size(), size) << name;
    EXPECT_THAT(files["NAME.DAT"], HasSubstr("Jane Q. Poet"));

    Home::Outcome listing = home.run(guide_block(list_setup, "lura-data check ~/lura"));
    EXPECT_EQ(listing.status, 0) << listing.output;
    for (const char* name : {"LURA.EXE", "NAME.DAT", "POEM6.DAT", "STAT.DAT", "release 6"}) {
        EXPECT_THAT(listing.output, HasSubstr(name));
    }
    // Reading the fresh set: its test item, never sent, and a page of it.
    Home::Outcome read = home.run(guide_block(read_data, "lura-data submissions ~/lura"));
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_THAT(read.output, HasSubstr("Test Poem #1  20"));
    EXPECT_THAT(read.output, HasSubstr("Test Pub #1  0      0"));
    EXPECT_TRUE(fs::is_regular_file(home.path() / "lura.html"));
    EXPECT_EQ(differing_files(files_of(lura), files), std::vector<std::string>{});

    Home::Outcome arrived = home.run(guide_block(check_lura_exe, "LURA.EXE"));
    EXPECT_EQ(arrived.status, 0) << arrived.output;

    // Looking into the set changes nothing in it.
    Home::Outcome looked = home.run(guide_block(look_into, "lura-data export"));
    EXPECT_EQ(looked.status, 0) << looked.output;
    EXPECT_THAT(looked.output, HasSubstr("Test Poem #1"));
    EXPECT_TRUE(fs::is_regular_file(home.path() / "lura.db"));
    EXPECT_EQ(differing_files(files_of(lura), files), std::vector<std::string>{});
}

// A release-5.0 set in ~/lura5: its files.
std::map<std::string, std::string> put_release50_set(Home& home) {
    TempDrives release50("C");
    migr51_test::write_data_set(release50, migr51_test::sample_data_set());
    fs::copy(release50.root('C'), home.path() / "lura5");
    return files_of(home.path() / "lura5");
}

// The guide's run of migr5-1 and migr6-0, a key at each opening screen.
void convert_interactively(Home& home) {
    auto conversion = home.start(guide_block(convert, "migr5-1 && migr6-0"));
    ASSERT_TRUE(conversion->wait_for("5.0 to those needed by version 5.1."));
    ASSERT_TRUE(conversion->type_until("x", "5.1 to those needed by version 6.0."));
    ASSERT_TRUE(conversion->type_until("x", "exit status"));
    ASSERT_TRUE(conversion->wait_for("exit status 0")) << conversion->capture();
    // Each converter lists what it deleted below its last screen.
    for (const char* deleted : {"deleted C:\\POEM.DAT (", "deleted C:\\POEMS.DAT ("}) {
        EXPECT_THAT(conversion->capture_with_history(), HasSubstr(deleted));
    }
}

TEST(ReadmeGuide, UpgradingWithLuraData) {
    Home home;
    const std::map<std::string, std::string> original = put_release50_set(home);
    fs::path lura5 = home.path() / "lura5";

    Home::Outcome upgraded = home.run(guide_block(upgrade, "lura-data upgrade --yes ~/lura5"));
    ASSERT_EQ(upgraded.status, 0) << upgraded.output;
    EXPECT_THAT(upgraded.output, HasSubstr("lura-data restore"));
    std::map<std::string, std::string> converted = files_of(lura5);

    // The files that the interactive converters make of the same set.
    Home interactive;
    put_release50_set(interactive);
    convert_interactively(interactive);
    EXPECT_EQ(differing_files(converted, files_of(interactive.path() / "lura5")),
              std::vector<std::string>{});

    // One backup beside the set, of all of it.
    std::vector<fs::path> backups;
    for (const fs::directory_entry& entry : fs::directory_iterator(home.path())) {
        if (entry.path().filename().string().starts_with("lura5.release-5.0-backup-")) {
            backups.push_back(entry.path());
        }
    }
    ASSERT_EQ(backups.size(), 1u) << upgraded.output;
    std::map<std::string, std::string> backed_up = files_of(backups[0]);
    for (const auto& [name, bytes] : original) EXPECT_TRUE(backed_up[name] == bytes) << name;

    Home::Outcome checked = home.run(guide_block(check_upgraded, "lura-data check ~/lura5"));
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_THAT(checked.output, HasSubstr("release 6"));

    Home::Outcome undone = home.run(guide_block(undo_upgrade, "lura-data restore"));
    EXPECT_EQ(undone.status, 0) << undone.output;
    EXPECT_EQ(differing_files(files_of(lura5), original), std::vector<std::string>{});
}

TEST(ReadmeGuide, UpgradingWithTheInteractiveConverters) {
    Home home;
    const std::map<std::string, std::string> original = put_release50_set(home);
    fs::path lura5 = home.path() / "lura5";

    Home::Outcome backup = home.run(guide_block(back_up, "cp -a"));
    ASSERT_EQ(backup.status, 0) << backup.output;

    convert_interactively(home);
    std::map<std::string, std::string> converted = files_of(lura5);
    for (const char* gone : {"POEM.DAT", "PUBAMP.DAT", "STATUS.DAT", "POEMS.DAT", "PUBSAMP.DAT"}) {
        EXPECT_EQ(converted.count(gone), 0u) << gone;
    }
    EXPECT_EQ(differing_files(files_of(home.path() / "lura5-backup"), original),
              std::vector<std::string>{});

    Home::Outcome check = home.run(guide_block(list_converted, "lura-data check ~/lura5"));
    EXPECT_EQ(check.status, 0) << check.output;
    for (const char* name : {"release 6", "POEM6.DAT", "PUB.DAT", "PUBAMP6.DAT", "STAT.DAT"}) {
        EXPECT_THAT(check.output, HasSubstr(name));
    }
    EXPECT_THAT(check.output, HasSubstr("PUB.DAT unchanged"));

    // Options A to D in the data directory set up NAME.DAT and leave the
    // converted files alone.
    auto setup = home.start(guide_block(set_up_converted, "lurai"));
    ASSERT_TRUE(setup->wait_for("Enter letter of choice."));
    take_steps(*setup, {
                           {"a", false, "Hit any key to proceed through these options."},
                           {"x", false, "Type the letter defining your configuration"},
                           {"b", false, "combination that works with your printer."},
                           {"a", false, "First names look great!"},
                           {"", true, "program generates.  You can type up to 30 letters."},
                           {"", true, "First your street address."},
                           {"", true, "Now enter your city."},
                           {"", true, "Now enter the 2 letter abbreviation of your state."},
                           {"", true, "Enter your ZIP code."},
                           {"", true, "You have entered the following name and address data:"},
                           {"x", false, "items you write."},
                           {"a", false, "ESC key - Publisher Categories OK"},
                       });
    ASSERT_TRUE(setup->press_key_until("Escape", "Select an initialization option."));
    ASSERT_TRUE(setup->press_key_until("Escape", "exit status"));
    ASSERT_TRUE(setup->wait_for("exit status 0")) << setup->capture();
    std::map<std::string, std::string> set_up = files_of(lura5);
    EXPECT_EQ(set_up.count("NAME.DAT"), 1u);
    set_up.erase("NAME.DAT");
    EXPECT_EQ(differing_files(set_up, converted), std::vector<std::string>{});

    Home::Outcome restore = home.run(guide_block(put_backup_back, "cp -a ~/lura5-backup ~/lura5"));
    EXPECT_EQ(restore.status, 0) << restore.output;
    EXPECT_EQ(differing_files(files_of(lura5), original), std::vector<std::string>{});
}

TEST(ReadmeGuide, TerminalChecksOfTroubleshooting) {
    Home home;
    auto session = home.start(guide_block(check_terminal, "stty size"));
    ASSERT_TRUE(session->wait_for("exit status 0"));
    EXPECT_THAT(session->capture(), HasSubstr("25 80"));
    EXPECT_THAT(session->capture(), HasSubstr("UTF-8"));
    EXPECT_THAT(session->capture(), Not(HasSubstr("not found")));
}

}  // namespace
}  // namespace lura::guide_test
