// What runs of lura-data that were killed leave behind, removed by the next
// run where it can be proved to be such a leftover: under a name only the
// tool makes, of a process that is gone, holding only what the tool writes
// there. Anything else under such a name is left alone.
#pragma once

#include <string>

#include "console/files/os.h"

namespace lura {

// The database drafts of export beside the database: DATABASE.part-PID and
// its journal, DATABASE.part-PID-journal, empty or SQLite's.
void remove_killed_exports(Os& os, const std::string& database);
// The directories of upgrade's dry runs in the temporary directory,
// lura-data-dry-run-PID-TIME: the copies of a data set and their backup.
void remove_killed_dry_runs(Os& os, const std::string& temporary_directory);

}  // namespace lura
