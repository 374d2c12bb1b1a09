// lura-data upgrade: a data set of release 5.0 or 5.1 brought to release 6
// in one verified step, with a backup to undo it.
#pragma once

#include <ctime>
#include <istream>
#include <string>

#include "lura-data/tool.h"

namespace lura {

struct UpgradeOptions {
    std::string directory = ".";
    std::string backup_directory;  // empty: beside the data directory
    bool dry_run = false;
    bool yes = false;    // no question on a terminal
    bool force = false;  // past the findings of check that would lose data
};

// Where the question is asked and the progress shown.
struct UpgradeTerminal {
    std::istream& in;
    bool input_is_terminal = false;
    bool errors_are_terminal = false;
};

// The report on the tool's standard output, problems and progress on its
// standard error; the exit status.
int upgrade_command(Tool& tool, const UpgradeOptions& options, UpgradeTerminal& terminal,
                    std::time_t now);

}  // namespace lura
