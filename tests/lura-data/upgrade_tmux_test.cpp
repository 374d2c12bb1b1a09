// lura-data upgrade on a terminal: it asks before it starts, shows its
// progress, and changes nothing on "no".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/migrate51/data_set50.h"
#include "tests/support/tmux_session.h"

namespace lura::test {
namespace {

// The exit status, left in a file: tmux now and then loses that of a dead
// pane.
int status_left_in(TmuxSession& session, const std::filesystem::path& file) {
    std::string text;
    // The trailing newline shows that echo has written the whole number, so a file seen
    // half-written is not parsed. If the wait ends with the file still missing or empty, the
    // result is -1, which equals no status an Answer expects.
    session.wait_for(
        [&](const std::string&) {
            std::ifstream in(file);
            std::stringstream contents;
            contents << in.rdbuf();
            text = contents.str();
            return !text.empty() && text.back() == '\n';
        },
        "the exit status");
    return text.empty() ? -1 : std::stoi(text);
}

// One reply to the [y/N] question and what must follow it: the exit status, a text on the screen,
// and whether the set was converted.
struct Answer {
    const char* typed;
    int status;
    const char* shows;
    bool upgraded;
};

class UpgradeOnATerminal : public ::testing::TestWithParam<Answer> {};

TEST_P(UpgradeOnATerminal, AsksBeforeItStarts) {
    const Answer& answer = GetParam();
    // The set is on C:, while the status file and the backup go to B:, so neither can show up as a
    // change when the snapshots of C: are compared.
    TempDrives drives("CB");
    migr51_test::write_data_set(drives, migr51_test::sample_data_set());
    auto before = drives.snapshot('C');
    std::filesystem::path status = drives.root('B') / "status";
    std::string backup = (drives.root('B') / "backup").string();
    TmuxSession session(std::string(LURA_BIN_DIR) + "/lura-data upgrade --backup-dir " + backup +
                        " " + drives.root('C').string() + "; echo $? >" + status.string());
    ASSERT_TRUE(session.wait_for("[y/N]"));
    session.send_text(answer.typed);
    session.send_key("Enter");
    EXPECT_EQ(status_left_in(session, status), answer.status) << session.capture();
    EXPECT_TRUE(session.wait_for(answer.shows));
    // The release-5.0 set starts without POEM6.DAT, so its presence tells whether the conversion
    // took place.
    EXPECT_EQ(drives.exists('C', "POEM6.DAT"), answer.upgraded);
    if (!answer.upgraded) {
        EXPECT_EQ(drives.snapshot('C'), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UpgradeOnATerminal,
    ::testing::Values(Answer{"n", 1, "Nothing was changed.", false},
                      Answer{"", 1, "Nothing was changed.", false},
                      Answer{"y", 0, "lura-data upgrade: verifying the converted files", true}),
    [](const ::testing::TestParamInfo<Answer>& info) {
        // An empty `typed` points at its terminating zero, which separates a bare Enter
        // (NothingTyped) from a typed "n" (No); gtest needs the names to be distinct.
        return std::string(info.param.upgraded ? "Yes" : *info.param.typed ? "No" : "NothingTyped");
    });

}  // namespace
}  // namespace lura::test
