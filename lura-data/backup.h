// The backup an upgrade makes before it changes anything: a copy of every
// data file and NAME.DAT in a new directory outside the data directory, and
// its record (formats/backup_record.h) of what was copied from where and of
// the files the upgrade will leave, written before the upgrade converts
// anything.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/files/os.h"
#include "formats/backup_record.h"
#include "lura-data/data_set.h"

namespace lura {

// Why a backup cannot be made or used.
class BackupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Backup {
    std::string path;
    BackupRecord record;
    DataFiles files;  // the bytes of the copies, by DOS name
};

// An absolute path without "." and ".." components.
std::string absolute_path(const std::string& path);
// Beside the data directory, named after it, the release and the time:
// lura.release-5.0-backup-20261221-104500.
std::string default_backup_path(const std::string& data_directory, const std::string& release,
                                std::time_t now);

// The backups beside the data directory under the names that upgrade and
// LURAI's option E give them, whose records say they are of it, the oldest
// first.
std::vector<std::string> backups_of(Os& os, const std::string& data_directory);

// The files a change of the data set leaves, worked out from the files backed
// up, and whether those are the files as they were read before; they
// outlast the making of the backup.
using ResultOf = std::function<const DataFiles&(const DataFiles& copies, bool as_read)>;

// Creates the backup directory (where the default name is taken, with a
// suffix) and copies the files into it, each copy made durable, read back and
// compared with its original, keeping its permission bits and modification
// time; then the record, with the result, and the directory made durable.
// `as_read`: the files as they were read before, by DOS name; a file that
// holds those bytes still is copied from them, and they become the backup's.
// Raises BackupError, or the run-time error of a failed call. The backup.
Backup make_backup(DataDirectory& directory, const std::string& path, bool suffix_when_taken,
                   const std::string& release, DataFiles as_read, const ResultOf& result_of);
// The backup with its record's names and every file checked against it.
Backup read_backup(Os& os, const std::string& path);

}  // namespace lura
