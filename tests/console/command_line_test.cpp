// The command line of the three programs, run for real: --help and --version
// answer on standard output, anything else is refused on standard error with
// status 2, and none of it reads or writes a file or needs the terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_system.h"
#include "tests/support/tmux_session.h"

namespace lura::command_line_test {
namespace {

using test::TempDrives;

struct Program {
    const char* command;
    const char* version_line;  // the start of --version's line
    const char* purpose;       // a part of --help
};

const std::vector<Program> programs = {
    {"lurai", "LURAI 6.1 (LURA ", "setup program of LURA release 6.1"},
    {"migr5-1", "MIGR5-1 (LURA ", "release-5.0 LURA data set"},
    {"migr6-0", "MIGR6-0 (LURA ", "release-5.1 LURA data set"},
};

// A directory where each program would find work to do.
void write_work(const TempDrives& drives) {
    for (const char* name : {"NAME.DAT", "POEM.DAT", "POEMS.DAT", "PUB.DAT", "PUBAMP.DAT",
                             "PUBSAMP.DAT", "STATUS.DAT", "STAT.DAT"}) {
        drives.write_file('C', name, std::string("contents of ") + name);
    }
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The program with the arguments (shell words) in drive C:, standard input
// not a terminal, each output stream into a file of drive S:.
Outcome run(const TempDrives& drives, const std::string& command, const std::string& arguments) {
    std::string line = "cd '" + drives.root('C').string() + "' && '" + LURA_BIN_DIR + "/" +
                       command + "' " + arguments + " </dev/null >'" +
                       (drives.root('S') / "out").string() + "' 2>'" +
                       (drives.root('S') / "err").string() + "'";
    int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, drives.read_file('S', "out"),
            drives.read_file('S', "err")};
}

TEST(CommandLine, EachProgramAnswersHelpAndVersionAndRefusesAnythingElse) {
    struct Case {
        const char* arguments;
        int status;
        const char* on_stdout;  // empty: nothing on standard output
        const char* on_stderr;  // empty: nothing on standard error
    };
    const std::vector<Case> cases = {
        {"--help", 0, "--version", ""},
        {"-h", 0, "--version", ""},
        {"--version", 0, "", ""},
        {"--bogus", 2, "", "unknown argument '--bogus'; see '%s --help'\n"},
        {"data", 2, "", "unknown argument 'data'; see '%s --help'\n"},
        {"--version data", 2, "", "unknown argument 'data'; see '%s --help'\n"},
        {"''", 2, "", "unknown argument ''; see '%s --help'\n"},
    };
    for (const Program& program : programs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program.command) + " " + c.arguments);
            TempDrives drives("CS");
            write_work(drives);
            auto before = drives.snapshot('C');
            Outcome outcome = run(drives, program.command, c.arguments);
            EXPECT_EQ(outcome.status, c.status);
            std::string expected_stderr = c.on_stderr;
            if (size_t at = expected_stderr.find("%s"); at != std::string::npos) {
                expected_stderr = program.command + (": " + expected_stderr.substr(0, at)) +
                                  program.command + expected_stderr.substr(at + 2);
            }
            EXPECT_EQ(outcome.err, expected_stderr);
            if (std::string(c.arguments) == "--version") {
                EXPECT_EQ(outcome.out.rfind(program.version_line, 0), 0u) << outcome.out;
                EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << "one line";
            } else if (*c.on_stdout) {
                EXPECT_NE(outcome.out.find(c.on_stdout), std::string::npos) << outcome.out;
                EXPECT_NE(outcome.out.find(program.purpose), std::string::npos) << outcome.out;
                EXPECT_NE(outcome.out.find(std::string("man ") + program.command),
                          std::string::npos)
                    << outcome.out;
                EXPECT_NE(outcome.out.find("LURA_DRIVE_"), std::string::npos) << outcome.out;
            } else {
                EXPECT_EQ(outcome.out, "");
            }
            EXPECT_EQ(drives.snapshot('C'), before) << "nothing is written";
        }
    }
}

// In a terminal, where the program would otherwise show its first screen and
// take any key as the go-ahead.
TEST(CommandLine, HelpInATerminalShowsTheUsageAndStartsNothing) {
    for (const Program& program : programs) {
        SCOPED_TRACE(program.command);
        TempDrives drives("C");
        write_work(drives);
        auto before = drives.snapshot('C');
        test::TmuxSession session("'" + std::string(LURA_BIN_DIR) + "/" + program.command +
                                      "' --help; echo \"exit status $?\"",
                                  test::TmuxOptions().in(drives.root('C').string()));
        ASSERT_TRUE(session.wait_for("exit status 0"));
        EXPECT_NE(session.capture_with_history().find(program.purpose), std::string::npos)
            << session.capture_with_history();
        EXPECT_EQ(drives.snapshot('C'), before);
    }
}

}  // namespace
}  // namespace lura::command_line_test
