#include "tests/lura-data/lura_data_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace lura::lura_data_test {

namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

namespace {

// The shell sets what a spawn cannot: an ignored SIGPIPE, a limit.
std::vector<std::string> command_line(const std::vector<std::string>& args,
                                      const ToolStart& start) {
    std::vector<std::string> command = {std::string(LURA_BIN_DIR) + "/lura-data"};
    std::string script;
    if (start.sigpipe_ignored) script += "trap '' PIPE; ";
    if (start.address_space_kib) {
        script += "ulimit -v " + std::to_string(start.address_space_kib) + " || exit 99; ";
    }
    if (!script.empty()) command = {"/bin/sh", "-c", script + "exec \"$0\" \"$@\"", command[0]};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

void direct_output(posix_spawn_file_actions_t& actions, const ToolStart& start,
                   const std::filesystem::path& captured, int pipe_writer) {
    switch (start.output) {
        case ToolStart::Output::captured:
            posix_spawn_file_actions_addopen(&actions, 1, captured.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case ToolStart::Output::full_device:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case ToolStart::Output::closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
        case ToolStart::Output::closed_pipe:
            posix_spawn_file_actions_adddup2(&actions, pipe_writer, 1);
            break;
    }
}

}  // namespace

ToolResult run_lura_data(const std::vector<std::string>& args,
                         const std::filesystem::path& directory, const ToolStart& start) {
    std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("lura-data-output-" + std::to_string(getpid()));
    std::filesystem::create_directories(output);
    std::vector<std::string> command = command_line(args, start);
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The reader of the pipe is gone before the tool writes.
    int pipe_ends[2] = {-1, -1};
    if (start.output == ToolStart::Output::closed_pipe) {
        EXPECT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
        close(pipe_ends[0]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    direct_output(actions, start, output / "out", pipe_ends[1]);
    posix_spawn_file_actions_addopen(&actions, 2, (output / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    ToolResult result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    result.out = read_all(output / "out");
    result.err = read_all(output / "err");
    std::filesystem::remove_all(output);
    return result;
}

std::map<std::string, std::string> snapshot_of(const std::filesystem::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        files[std::filesystem::relative(entry.path(), directory).string()] = read_all(entry.path());
    }
    return files;
}

std::unique_ptr<lurai_test::LuraiRun> option_e_set() {
    auto run = std::make_unique<lurai_test::LuraiRun>();
    run->console.keys("F").keys("x" + lurai_test::plain_answers_a_to_d);
    EXPECT_EQ(run->run(), 0);
    return run;
}

}  // namespace lura::lura_data_test
