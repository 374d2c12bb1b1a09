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

ToolResult run_lura_data(const std::vector<std::string>& args,
                         const std::filesystem::path& directory) {
    std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("lura-data-output-" + std::to_string(getpid()));
    std::filesystem::create_directories(output);
    std::string binary = std::string(LURA_BIN_DIR) + "/lura-data";
    std::vector<char*> argv = {binary.data()};
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (output / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (output / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    ToolResult result;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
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
