// Options E and F replace a whole data set: before the first file is written
// over, the set goes into a backup beside the data directory, named and
// recorded as lura-data upgrade names and records its backups, so that
// lura-data restore puts it back.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "console/system/system.h"
#include "formats/backup_record.h"

namespace lura {

struct DataSetBackup {
    std::string path;
    BackupRecord record;
    std::string moved_and_copied;  // the files, as the report lists them
};

// Moves the data files of drive C:'s current directory into a new backup
// directory beside it, or copies them where they cannot be moved, and copies
// NAME.DAT, the record written first; no data file there, no backup. A
// failure raises its run-time error with every file back in place.
std::optional<DataSetBackup> back_up_data_set(System& sys, std::time_t now);
// Records in the backup the fresh set now in the directory, over which a
// restore may put the backup back without a question.
void record_fresh_set(System& sys, DataSetBackup& backup);

}  // namespace lura
