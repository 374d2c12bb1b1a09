// Every command of lura-data checks that its output arrived: to a full
// device, a closed standard output or a pipe whose reader has gone, it ends
// with status 2 and never claims success.
#include <gtest/gtest.h>
#include <signal.h>

#include <new>

#include "tests/lura-data/lura_data_run.h"
#include "tests/migrate51/data_set50.h"

namespace lura::lura_data_test {
namespace {

using Output = ToolStart::Output;

class OutputChecked : public ::testing::Test {
  protected:
    void SetUp() override {
        migr51_test::write_data_set(drives_, migr51_test::sample_data_set());
        // A set that check finds wrong: the other files are missing.
        std::filesystem::create_directories(wrong_);
        std::filesystem::copy_file(set_ / "POEM.DAT", wrong_ / "POEM.DAT");
    }

    test::TempDrives drives_;
    std::filesystem::path set_ = drives_.root('C');
    std::filesystem::path wrong_ = set_.parent_path() / "wrong";
};

struct Command {
    std::vector<std::string> args;
    bool wrong_set = false;
};

const std::vector<Command> output_commands = {
    {{"info"}},
    {{"info", "--json"}},
    {{"check"}, true},
    {{"dump"}},
    {{"dump", "--format", "json"}},
    {{"dump", "--format", "csv", "POEM.DAT"}},
    {{"upgrade", "--dry-run"}},
    {{"--help"}},
};

std::string shown(const Command& command) {
    std::string text;
    for (const std::string& arg : command.args) text += arg + " ";
    return text;
}

TEST_F(OutputChecked, EachCommandWritesSomething) {
    for (const Command& command : output_commands) {
        ToolResult result = run_lura_data(command.args, command.wrong_set ? wrong_ : set_);
        EXPECT_EQ(result.status, command.wrong_set ? 1 : 0) << shown(command) << result.err;
        EXPECT_NE(result.out, "") << shown(command);
    }
}

TEST_F(OutputChecked, AWriteThatFailsIsOneLineAndStatus2) {
    struct Case {
        Output output;
        const char* said;
    };
    for (const Case& c : {Case{Output::full_device, "No space left on device"},
                          Case{Output::closed, "Bad file descriptor"}}) {
        for (const Command& command : output_commands) {
            ToolResult result =
                run_lura_data(command.args, command.wrong_set ? wrong_ : set_, {c.output});
            EXPECT_EQ(result.status, 2) << shown(command) << c.said;
            EXPECT_EQ(result.err,
                      "lura-data: write error on standard output: " + std::string(c.said) + "\n")
                << shown(command);
        }
    }
}

// As grep and git: a reader that has gone is no news. With SIGPIPE ignored
// the tool ends quietly with status 2; otherwise the signal ends it.
TEST_F(OutputChecked, APipeWhoseReaderHasGoneEndsItQuietly) {
    for (const Command& command : output_commands) {
        std::filesystem::path directory = command.wrong_set ? wrong_ : set_;
        ToolResult ignored = run_lura_data(command.args, directory, {Output::closed_pipe, true});
        EXPECT_EQ(ignored.status, 2) << shown(command);
        EXPECT_EQ(ignored.err, "") << shown(command);
        ToolResult killed = run_lura_data(command.args, directory, {Output::closed_pipe});
        EXPECT_EQ(killed.status, 128 + SIGPIPE) << shown(command);
        EXPECT_EQ(killed.err, "") << shown(command);
    }
}

// Memory that runs out while a command reads the directory.
class MemoryRunsOut : public ForwardingOs {
  public:
    using ForwardingOs::ForwardingOs;
    int list_directory(const std::string&, std::vector<DirEntry>&) override {
        throw std::bad_alloc();
    }
    int list_names(const std::string&, std::vector<std::string>&) override {
        throw std::bad_alloc();
    }
};

TEST(OutOfMemory, IsOneLineAndStatus2) {
    PosixOs posix;
    MemoryRunsOut os(posix);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"info"},
             {"check"},
             {"dump", "--format", "json"},
             {"export", "--sqlite", "/nonexistent/out.db"},
         }) {
        ToolResult result = run_lura_data_on(os, args);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_EQ(result.err, "lura-data: out of memory\n") << args[0];
    }
}

}  // namespace
}  // namespace lura::lura_data_test
