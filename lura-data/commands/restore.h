// lura-data restore: puts the data files of a backup back into the data
// directory.
#pragma once

#include <ostream>
#include <string>

#include "console/files/os.h"
#include "lura-data/tool.h"

namespace lura {

struct RestoreOptions {
    std::string backup;
    std::string directory = ".";
    bool force = false;  // restore over files changed since the upgrade, or into another directory
};

// The report on out, problems on err; the exit status.
int restore_command(Os& os, const RestoreOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lura
