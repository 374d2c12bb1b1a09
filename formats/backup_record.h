// The record a backup keeps beside its copies (lura-backup.json): which
// files were copied from which directory, and what the change that the
// backup undoes leaves there, written before that change starts.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/text/text.h"

namespace lura {

constexpr char backup_record_name[] = "lura-backup.json";

// What made the backup: an upgrade, or LURAI's option E or F.
constexpr char made_by_upgrade[] = "lura-data upgrade";
constexpr char made_by_data_file_initialization[] = "lurai";

// A record that cannot be read or written.
class BackupRecordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct BackedUpFile {
    std::string name;  // its Linux name, in the backup and in the data directory
    uint64_t size = 0;
    std::string checksum;
};

// Files by DOS name.
using BackedUpFiles = std::map<std::string, BackedUpFile>;

struct BackupRecord {
    std::string data_directory;  // absolute
    std::string release;         // of the data set backed up: "5.0", "5.1", "6", "mixed"
    std::string made_by = made_by_upgrade;
    BackedUpFiles files;
    // The files the change leaves, once it is done; unknown for a backup of
    // an older lura-data that never got to record them.
    std::optional<BackedUpFiles> result;
};

// Beside the data directory (absolute), named after it, the release and the
// time: lura.release-5.0-backup-20261221-104500.
std::string backup_directory_name(const std::string& data_directory, const std::string& release,
                                  std::time_t now);

// What a record holds of a file's bytes: a new record XXH3 of 64 bits,
// "xxh3:" and 16 hex digits; one of an earlier lura-data or LURAI FNV-1a of
// 64 bits, 16 hex digits, which each byte waits for the one before to work
// out.
enum class ChecksumKind { fnv1a, xxh3 };

// The kind of a checksum read from a record.
ChecksumKind checksum_kind(std::string_view recorded);
// The checksum a new record holds.
std::string checksum(const Text& bytes);
std::string checksum(const Text& bytes, ChecksumKind kind);
// The checksum of the bytes that compares with the one recorded.
std::string checksum_like(std::string_view recorded, const Text& bytes);
// The kind of the record's checksums: its first file's; a new record's for
// one without files.
ChecksumKind checksum_kind(const BackupRecord& record);
BackedUpFile backed_up_file(const std::string& linux_name, const Text& bytes);

// Raises BackupRecordError for a directory name that is not UTF-8.
std::string encode_backup_record(const BackupRecord& record);
// Raises BackupRecordError for a damaged record, and for one that names
// anything but a plain file of the backup: each DOS name a name of 8 and 3
// characters, each Linux name a spelling of it without a path.
BackupRecord decode_backup_record(const std::string& text);

}  // namespace lura
