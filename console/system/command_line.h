// What a program answers on its command line before it takes the terminal:
// --help and --version, and a refusal of anything else. The programs take no
// argument for their work.
#pragma once

#include <optional>
#include <string>

namespace lura {

struct ProgramDescription {
    std::string name;     // as the fatal error report names it: "MIGR5-1"
    std::string command;  // as the user types it: "migr5-1"
    std::string release;  // as --version shows it: "LURAI 6.1"
    std::string purpose;  // the first lines of --help
    // A program that writes the data directory it starts in holds its
    // writer lock for the whole run.
    bool writes_its_directory = true;
};

// Exit statuses that tell the shell how the run ended.
enum ExitStatus : int {
    exit_done = 0,  // the work done, or nothing was left to do
    exit_failed = 1,
    exit_bad_arguments = 2,
};

// What --version shows: "LURAI 6.1 (LURA 1.0.0)" for the release "LURAI 6.1".
std::string version_line(const std::string& release);

// Answers --help and --version on standard output and refuses any other
// argument with one line on standard error. The exit status when the program
// is to end there; nothing when it is to run. Reads and writes no file.
std::optional<int> answer_command_line(const ProgramDescription& program, int argc,
                                       const char* const* argv);

}  // namespace lura
