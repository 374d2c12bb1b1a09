// A whole program run as a user has it: its own process on a pseudo
// terminal of 80 x 25, each key typed when the screen that waits for it
// shows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lura::bench {

struct KeyStep {
    std::string shows;  // text the screen shows when it waits
    std::string key;
};

struct ProcessRun {
    double seconds = 0;  // from the start of the process to its end
    int status = -1;     // the exit status, or -1
    size_t output_bytes = 0;
};

// Runs argv[0] in the directory with TERM=xterm-256color; throws
// std::runtime_error when the program does not end within a minute.
ProcessRun run_on_pty(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                      const std::vector<KeyStep>& steps);

// The same without a terminal, for the baseline.
ProcessRun run_process(const std::vector<std::string>& argv);

}  // namespace lura::bench
