// The backup an upgrade makes before it changes anything: a copy of every
// data file and NAME.DAT in a new directory outside the data directory, with
// a manifest of what was copied from where and, once the upgrade is done,
// of the files it left.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "console/files/os.h"
#include "lura-data/data_files.h"

namespace lura {

// Why a backup cannot be made or used.
class BackupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Backup {
    std::string path;
    std::string data_directory;
    std::string release;
    std::map<std::string, std::string> linux_names;  // of the files copied, by DOS name
    DataFiles files;
    // The checksums of the data files the upgrade left, when it finished.
    std::optional<std::map<std::string, std::string>> upgraded;
};

// An absolute path without "." and ".." components.
std::string absolute_path(const std::string& path);
// Beside the data directory, named after it, the release and the time:
// lura.release-5.0-backup-20261221-104500.
std::string default_backup_path(const std::string& data_directory, const std::string& release,
                                std::time_t now);

// Creates the backup directory and copies the files into it, each copy made
// durable, read back and compared with its original, and then the directory
// made durable. Raises BackupError, or the run-time error of a failed call.
// The number of files copied.
size_t make_backup(DataDirectory& directory, const std::string& path, const std::string& release);
// Records in the manifest the data files the upgrade left.
void record_upgraded_files(Os& os, const std::string& path, const DataFiles& files);
// The backup with every file checked against its manifest.
Backup read_backup(Os& os, const std::string& path);

std::string checksum(const Text& bytes);

}  // namespace lura
