// lura-data restore: puts the data files of a backup back into the data
// directory.
#pragma once

#include <ctime>
#include <ostream>
#include <string>

#include "console/files/os.h"
#include "lura-data/tool.h"

namespace lura {

struct RestoreOptions {
    std::string backup;  // empty: the newest backup of the directory
    std::string directory = ".";
    // Restore over files changed since the backup (they are set aside first),
    // or into another directory.
    bool force = false;
};

// The report on out, problems on err; the exit status.
int restore_command(Os& os, const RestoreOptions& options, std::ostream& out, std::ostream& err,
                    std::time_t now = std::time(nullptr));

}  // namespace lura
