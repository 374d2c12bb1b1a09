/*
 * Runs lura-data for the tests in two ways and compares the directories it leaves. A spawned run
 * turns its arguments and start options into a command line, points the child's descriptors at a
 * pipe, a device or nothing, and gathers output, error text and exit status into one result. The
 * in-process run instead hands the tool an Os chosen by the test, so that failures can be staged,
 * and catches its streams in strings. Snapshots map relative names to bytes, which lets a test
 * take one before and one after a run and name what differs.
 */
#include "tests/lura-data/lura_data_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "lura-data/commands/commands.h"
#include "tests/support/test_system.h"

extern char** environ;

namespace lura::lura_data_test {

namespace {

// The shell sets what a spawn cannot: an ignored SIGPIPE, a limit.
std::vector<std::string> command_line(const std::vector<std::string>& args,
                                      const ToolStart& start) {
    // Started directly unless a start option needs the shell, so an ordinary run has no process in
    // between.
    std::vector<std::string> command = {std::string(LURA_BIN_DIR) + "/lura-data"};
    std::string script;
    if (start.sigpipe_ignored) script += "trap '' PIPE; ";
    // A limit that cannot be set ends the shell with 99, so the tool never runs without it.
    if (start.address_space_kib) {
        script += "ulimit -v " + std::to_string(start.address_space_kib) + " || exit 99; ";
    }
    // The first word after the script becomes $0 and the rest "$@", so arguments need no quoting.
    // With SIGPIPE ignored, {"info"} runs as sh -c "trap '' PIPE; exec ..." .../lura-data info.
    // The exec keeps the ignored signal and the limit, and the status or signal the parent sees is
    // the tool's own.
    if (!script.empty()) command = {"/bin/sh", "-c", script + "exec \"$0\" \"$@\"", command[0]};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Sets only descriptor 1. A captured run and a closed pipe look the same from here, because the
// difference is made in the parent, which closes the reading end.
void direct_output(posix_spawn_file_actions_t& actions, const ToolStart& start, int pipe_writer) {
    switch (start.output) {
        case ToolStart::Output::captured:
        case ToolStart::Output::closed_pipe:
            posix_spawn_file_actions_adddup2(&actions, pipe_writer, 1);
            break;
        case ToolStart::Output::full_device:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case ToolStart::Output::closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
    }
}

// Passes on a view into the local buffer, valid only during the call, so the receiver must copy
// what it keeps. An interrupted read is tried again; any other error ends the reading as the end
// of the pipe does.
void read_to_end(int fd, const std::function<void(std::string_view)>& take) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        take({buffer, static_cast<size_t>(n)});
    }
}

}  // namespace

// The output comes through a pipe, so that however large it is it takes
// no room on a disk.
ToolResult run_lura_data(const std::vector<std::string>& args,
                         const std::filesystem::path& directory, const ToolStart& start) {
    // Named by process, so test processes running side by side do not meet. Runs within one
    // process share the name and must not overlap.
    std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("lura-data-output-" + std::to_string(getpid()));
    std::filesystem::create_directories(output);
    std::vector<std::string> command = command_line(args, start);
    std::vector<char*> argv;
    // These pointers reach into the strings of command, which must stay unchanged until the spawn.
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Close-on-exec keeps both pipe ends out of the tool; the copy made on descriptor 1 does not
    // inherit the flag.
    int pipe_ends[2] = {-1, -1};
    EXPECT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    // The reader of a closed pipe is gone before the tool writes.
    if (start.output == ToolStart::Output::closed_pipe) {
        close(pipe_ends[0]);
        pipe_ends[0] = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    direct_output(actions, start, pipe_ends[1]);
    posix_spawn_file_actions_addopen(&actions, 2, (output / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    ToolResult result;
    // A failed spawn leaves the status at its initial -1, since the wait below is then skipped.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's writing end has to go before the reading starts, or the pipe would never reach
    // its end.
    close(pipe_ends[1]);
    // Read before the wait: a tool with more output than the pipe holds would block in its write
    // while the parent waited for it to exit.
    if (pipe_ends[0] >= 0) {
        if (start.take_output) {
            read_to_end(pipe_ends[0], start.take_output);
        } else {
            read_to_end(pipe_ends[0], [&](std::string_view block) { result.out += block; });
        }
        close(pipe_ends[0]);
    }
    if (spawned == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A death by signal is given as a shell gives it: SIGPIPE, number 13, becomes 141.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.err = test::file_bytes(output / "err");
    std::filesystem::remove_all(output);
    return result;
}

ToolResult run_lura_data_on(Os& os, const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    Tool tool{os, out, err};
    std::vector<const char*> argv = {"lura-data"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    int status = run_tool(tool, static_cast<int>(argv.size()), argv.data());
    return {status, out.str(), err.str()};
}

// Names are relative to the directory, so sets under different roots compare equal. Only regular
// files count; an empty directory leaves no trace.
std::map<std::string, std::string> snapshot_of(const std::filesystem::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        files[entry.path().lexically_relative(directory).string()] = test::file_bytes(entry.path());
    }
    return files;
}

std::unique_ptr<lurai_test::LuraiRun> option_e_set() {
    auto run = std::make_unique<lurai_test::LuraiRun>();
    run->console.keys("F").keys("x" + lurai_test::plain_answers_a_to_d);
    EXPECT_EQ(run->run(), 0);
    return run;
}

// Takes two passes, since the first sees only names in found. With found {A:1, B:2} and expected
// {A:1, B:3, C:4} the result is "B (other bytes) C (missing) ".
std::string differing(const std::map<std::string, std::string>& found,
                      const std::map<std::string, std::string>& expected) {
    std::string names;
    for (const auto& [name, bytes] : found) {
        auto other = expected.find(name);
        if (other == expected.end()) {
            names += name + " (not expected) ";
        } else if (other->second != bytes) {
            names += name + " (other bytes) ";
        }
    }
    for (const auto& [name, bytes] : expected) {
        if (!found.count(name)) names += name + " (missing) ";
    }
    return names;
}

}  // namespace lura::lura_data_test
