// lura-data, the tool that shows, checks and exports a LURA data set without
// changing it: what every subcommand shares.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/files/os.h"
#include "console/files/writer_lock.h"
#include "lura-data/data_set.h"

namespace lura {

// Exit statuses scripts can trust, as grep and diff have them.
enum ToolStatus : int {
    exit_success = 0,
    exit_findings = 1,  // check found something wrong
    exit_refused = 1,   // upgrade or restore refused or failed
    exit_trouble = 2,   // bad arguments, or the directory cannot be read
};

// One run of the tool: its file-system seam, its output and its status.
struct Tool {
    Os& os;
    std::ostream& out;
    std::ostream& err;
    int exit_status = exit_success;
};

// Flushes the output; a write that failed is trouble, reported.
void check_output(Tool& tool);

// Reports trouble on standard error and sets the status to exit_trouble.
void report_trouble(Tool& tool, const std::string& message);
// The data set in the directory, or nothing when the directory cannot be
// read, which is reported as trouble.
std::optional<DataSet> read_data_set_or_report(
    Tool& tool, const std::string& directory,
    FoundFile::Contents contents = FoundFile::Contents::whole);

// Whether a command may write its output at the path: never into the data
// set in the directory, and over an existing file only when forced; why not is reported as
// trouble.
bool may_write_output(Tool& tool, const std::string& path, const std::string& directory,
                      bool force);

// Whether every file of the set can be read; each one that cannot is
// reported as trouble, named, with the consequence added.
bool all_files_readable(Tool& tool, const DataSet& set, const std::string& consequence);

// Takes the one-writer lock of the data directory for the command, held while
// the lock lives; false, with one line on standard error and status 1, when
// another program holds it. A directory that is none is the command's to
// report.
bool lock_for_writing(Tool& tool, WriterLock& lock, const std::string& directory,
                      const std::string& command);
// A reader takes no lock, but says on standard error when a writer is at work.
void note_writer_at_work(Tool& tool, const std::string& directory);

// How a subcommand describes its command line, as data that commands.cpp
// turns into the parser's. One option or positional argument: its names as the parser spells them
// ("--format", "--yes,-y", "DIR"), its help and where its value goes.
struct CommandOption {
    std::string names;
    std::string help;
    std::variant<std::string*, std::vector<std::string>*, bool*> value;
    bool required = false;
    // The only values taken; the default is shown beside them in --help.
    std::vector<std::string> choices{};
    // Why a value is refused, or empty; with the name --help gives a value.
    std::function<std::string(const std::string&)> problem{};
    std::string value_name{};
};

struct CommandLine {
    std::string footer;  // what --help says below the options
    std::vector<CommandOption> options;
    std::function<void()> run;
};

// The data directory argument shared by every subcommand: DIR, default ".".
CommandOption directory_argument(std::string& directory);

}  // namespace lura
