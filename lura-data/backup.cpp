/*
 * Copies a data directory's files into a new directory beside a record of their names, sizes and
 * checksums, and later reads such a backup back. make_backup clears leftovers of runs cut short,
 * makes the directory, copies, and writes the record last, so there a record means that the
 * copying finished. read_backup goes the other way: it decodes the record first and holds every
 * file against it. backups_of and the clearing of leftovers share one parser of backup names, but
 * one wants a record that names the data directory and the other wants none.
 */
#include "lura-data/backup.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "console/files/backup_files.h"
#include "console/files/file_services.h"
#include "console/files/whole_files.h"
#include "console/text/quoting.h"
#include "console/text/runtime_error.h"

namespace lura {

namespace {

namespace fs = std::filesystem;

std::string record_path(const std::string& backup) { return backup + "/" + backup_record_name; }

// Works on the text of the paths, so both must be absolute and normalised. For /d/lura, /d/lura/b
// gives "b" and is inside; /d/lura-old gives "../lura-old" and is not, though a plain prefix test
// would take it.
bool is_inside(const std::string& path, const std::string& directory) {
    fs::path relative = fs::path(path).lexically_relative(directory);
    return !relative.empty() && *relative.begin() != "..";
}

// A backup that failed is of no use and may fill the disk: this run made
// the directory, so it removes what it wrote there, as far as it can.
void remove_partial_backup(Os& os, const std::string& backup,
                           const std::map<std::string, std::string>& names) {
    // Goes through all names, copied yet or not; an unlink of one not yet copied just fails.
    // Results are ignored so that the caller can report the error that stopped the backup.
    for (const auto& [dos_name, linux_name] : names) os.unlink(backup + "/" + linux_name);
    os.unlink(record_path(backup));
    os.unlink(record_path(backup) + ".new");
    // Last, because only an empty directory can be removed.
    os.rmdir(backup);
}

// Where the parent refuses a new directory, another place may not.
bool is_refused_place(int err) { return err == EACCES || err == EPERM || err == EROFS; }

std::string new_backup_directory(Os& os, const std::string& path, bool suffix_when_taken) {
    try {
        return make_new_directory(os, path, suffix_when_taken);
    } catch (const RuntimeError& error) {
        // An error without a failed system call counts as 0, which matches neither case below and
        // is passed on unchanged.
        int err = error.failure() ? error.failure()->os_error : 0;
        if (err == EEXIST)
            throw BackupError(quoted_path(path) + " exists already; choose a new directory");
        if (is_refused_place(err)) {
            throw BackupError(std::string(error.what()) + " making the directory " +
                              quoted_path(path) +
                              "; choose a place where it can be made with --backup-dir");
        }
        throw;
    }
}

// The record's entries of the files copied and of the result.
void record_files(const std::map<std::string, std::string>& names, const DataFiles& copies,
                  const DataFiles& result, BackupRecord& record) {
    for (const auto& [dos_name, bytes] : copies) {
        record.files[dos_name] = backed_up_file(names.at(dos_name), bytes);
    }
    BackedUpFiles files;
    for (const auto& [dos_name, bytes] : result) {
        auto kept = record.files.find(dos_name);
        // A file that was there before keeps its spelling on disk, such as poem.dat for POEM.DAT;
        // one that the change adds is recorded under its DOS name.
        files[dos_name] =
            backed_up_file(kept == record.files.end() ? dos_name : kept->second.name, bytes);
    }
    record.result = std::move(files);
}

// The time in a backup's name and the number of its suffix, which order the
// backups of one directory: -2 was made in the same second after the one
// without.
std::optional<std::pair<std::string, int>> backup_name_order(const std::string& name,
                                                             const std::string& directory_name) {
    std::string prefix = directory_name + ".release-";
    // The release between prefix and marker may have any length, so the marker is searched for. A
    // name shorter than the prefix finds none and is refused.
    size_t marker = name.find("-backup-", prefix.size());
    if (!name.starts_with(prefix) || marker == std::string::npos) return std::nullopt;
    std::string stamp = name.substr(marker + 8, 15);
    // The minimum keeps substr from throwing when the name ends before the 15 characters of the
    // time.
    std::string rest = name.substr(std::min(name.size(), marker + 8 + 15));
    if (stamp.size() != 15 || stamp[8] != '-') return std::nullopt;
    if (rest.empty()) return std::pair{stamp, 1};
    // At most six digits follow the dash, so stoi below cannot overflow.
    if (rest.size() < 2 || rest.size() > 7 || rest[0] != '-' ||
        rest.find_first_not_of("0123456789", 1) != std::string::npos) {
        return std::nullopt;
    }
    // The suffix is compared as a number: -10 comes after -2, which text order would reverse. A
    // name without one counts as 1.
    return std::pair{stamp, std::stoi(rest.substr(1))};
}

// A backup directory that an upgrade cut short before its record left:
// named as a backup of this directory, without a record, and holding only
// copies, whole or begun, of the files now in the directory, and perhaps
// the record's draft. Nothing in it is lost with it.
bool is_unrecorded_backup(Os& os, const std::string& backup, const std::string& data) {
    std::vector<DirEntry> entries;
    // In doubt the directory is kept: a failed listing, a failed read or an unexpected entry gives
    // false, since true leads to deletion.
    if (os.list_directory(backup, entries) != 0) return false;
    for (const DirEntry& entry : entries) {
        if (!entry.is_regular || entry.name == backup_record_name) return false;
        if (entry.name == std::string(backup_record_name) + ".new") continue;
        if (!is_data_file_name(dos_component(entry.name))) return false;
        try {
            Text copy = read_whole_file(os, backup + "/" + entry.name);
            // A prefix is enough, as a copy cut short holds only the first bytes; an empty one
            // matches too. If the original has changed since, the copy may be the last of its kind
            // and stays.
            if (!read_whole_file(os, data + "/" + entry.name).starts_with(copy)) return false;
        } catch (const RuntimeError&) {
            return false;
        }
    }
    return true;
}

// Expects an absolute path without a trailing slash, as the parent and the directory's own name
// are taken from it.
void remove_unrecorded_backups(Os& os, const std::string& data) {
    fs::path directory(data);
    std::string parent = directory.parent_path().string();
    std::vector<DirEntry> entries;
    if (os.list_directory(parent, entries) != 0) return;
    for (const DirEntry& entry : entries) {
        std::string backup = parent + "/" + entry.name;
        // The name is tested first, so files are read only in directories named as backups of this
        // one.
        if (!entry.is_directory || !backup_name_order(entry.name, directory.filename().string()) ||
            !is_unrecorded_backup(os, backup, data)) {
            continue;
        }
        std::vector<DirEntry> copies;
        os.list_directory(backup, copies);
        for (const DirEntry& copy : copies) os.unlink(backup + "/" + copy.name);
        os.rmdir(backup);
    }
}

// Option E moves the set into its backup file by file, the record written
// first: one that stopped half way left the rest where they were, as the
// record has them.
std::optional<Text> not_yet_moved(Os& os, const BackupRecord& record, const BackedUpFile& file,
                                  const RuntimeError& missing) {
    // Only a file that is absent from a backup made by option E may still be in the data
    // directory; other read errors, and other makers' backups, get no substitute.
    if (record.made_by != made_by_data_file_initialization || !missing.failure() ||
        missing.failure()->os_error != ENOENT) {
        return std::nullopt;
    }
    try {
        Text bytes = read_whole_file(os, record.data_directory + "/" + file.name);
        // A file of the same name may have been written since, so it counts only if its size and
        // checksum are those recorded.
        if (bytes.size() == file.size && checksum_like(file.checksum, bytes) == file.checksum) {
            return bytes;
        }
    } catch (const RuntimeError&) {
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> backups_of(Os& os, const std::string& data_directory) {
    fs::path directory = absolute_path(data_directory);
    std::string parent = directory.parent_path().string();
    std::vector<std::pair<std::pair<std::string, int>, std::string>> found;
    std::vector<DirEntry> entries;
    if (os.list_directory(parent, entries) != 0) return {};
    for (const DirEntry& entry : entries) {
        if (!entry.is_directory) continue;
        auto order = backup_name_order(entry.name, directory.filename().string());
        if (!order) continue;
        std::string path = parent + "/" + entry.name;
        try {
            // The name alone is not enough: the record must name this very directory. A backup
            // whose record cannot be read or decoded is passed over, not reported.
            if (decode_backup_record(read_whole_file(os, record_path(path))).data_directory ==
                directory.string()) {
                found.emplace_back(*order, path);
            }
        } catch (const RuntimeError&) {
        } catch (const BackupRecordError&) {
        }
    }
    // Sorts by time, then by suffix number. The time has a fixed width, so its text order is its
    // order in time.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto& [order, path] : found) paths.push_back(path);
    return paths;
}

std::string absolute_path(const std::string& path) {
    // Normalising keeps a trailing slash, which would leave the file name empty and make the
    // directory its own parent: /d/./lura/ becomes /d/lura. The root "/" stays.
    std::string normal = fs::absolute(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::string default_backup_path(const std::string& data_directory, const std::string& release,
                                std::time_t now) {
    // Made absolute first, so that "." yields the directory's real name and parent.
    return backup_directory_name(absolute_path(data_directory), release, now);
}

Backup make_backup(DataDirectory& directory, const std::string& path, bool suffix_when_taken,
                   const std::string& release, DataFiles as_read, const ResultOf& result_of) {
    Os& os = directory.os;
    std::string data = absolute_path(directory.path());
    if (absolute_path(path) == data || is_inside(absolute_path(path), data)) {
        throw BackupError("The backup cannot be inside the data directory " + quoted_path(data) +
                          "; choose another place with --backup-dir");
    }
    Backup backup;
    backup.record.data_directory = data;
    backup.record.release = release;
    std::map<std::string, std::string> names = directory.linux_names();
    // Must come before the new directory is made: still empty and without a record, that one could
    // itself be taken for a leftover.
    remove_unrecorded_backups(os, data);
    backup.path = new_backup_directory(os, absolute_path(path), suffix_when_taken);
    try {
        // Equal counts reveal a file that has gone since the reading; the lookup below reveals a
        // new one. With one gone and one new the counts agree, but the lookup fails.
        bool copied_as_read = names.size() == as_read.size();
        for (const auto& [dos_name, linux_name] : names) {
            std::string file = data + "/" + linux_name;
            auto read = as_read.find(dos_name);
            if (read == as_read.end()) {
                copied_as_read = false;
                backup.files[dos_name] = copy_into(os, file, backup.path);
                continue;
            }
            Text& bytes = backup.files[dos_name] = std::move(read->second);
            // The &= always makes the call; with && a flag already false would skip the copy.
            copied_as_read &= copy_as_read_into(os, file, backup.path, bytes);
        }
        record_files(names, backup.files, result_of(backup.files, copied_as_read), backup.record);
        // Written only after every copy and the result are known. If the run dies earlier, the
        // directory has no record and a later run can clear it.
        replace_file(os, record_path(backup.path), encode_backup_record(backup.record));
    } catch (const BackupRecordError& error) {
        remove_partial_backup(os, backup.path, names);
        throw BackupError(error.what());
    } catch (...) {
        // Also covers what result_of throws, so no failure in this block leaves a partial backup
        // without an attempt to remove it.
        remove_partial_backup(os, backup.path, names);
        throw;
    }
    // Makes the new directory's entry in its parent durable. It stands outside the try, so an
    // error here does not remove the finished backup.
    sync_directory(os, fs::path(backup.path).parent_path().string());
    return backup;
}

Backup read_backup(Os& os, const std::string& path) {
    Backup backup;
    backup.path = absolute_path(path);
    Text text;
    try {
        text = read_whole_file(os, record_path(backup.path));
    } catch (const RuntimeError& error) {
        throw BackupError(quoted_path(backup.path) + " is no backup of lura-data upgrade: " +
                          backup_record_name + ": " + error.what());
    }
    try {
        backup.record = decode_backup_record(text);
    } catch (const BackupRecordError& error) {
        throw BackupError(quoted_path(record_path(backup.path)) +
                          " cannot be read: " + error.what());
    }
    for (const auto& [dos_name, file] : backup.record.files) {
        // Checked before the entry's file is read, so one foreign name refuses the whole backup.
        if (!is_data_file_name(dos_name)) {
            throw BackupError(quoted_path(record_path(backup.path)) + " cannot be read: it names " +
                              dos_name + ", which is no LURA data file");
        }
        Text bytes;
        try {
            bytes = read_whole_file(os, backup.path + "/" + file.name);
        } catch (const RuntimeError& error) {
            std::optional<Text> in_place = not_yet_moved(os, backup.record, file, error);
            if (!in_place) {
                throw BackupError("The backup's " + quoted_path(file.name) +
                                  " cannot be read: " + error.what());
            }
            bytes = std::move(*in_place);
        }
        // Applies to bytes from either place. The size is compared first, which spares the
        // checksum when the lengths already differ.
        if (bytes.size() != file.size || checksum_like(file.checksum, bytes) != file.checksum) {
            throw BackupError("The backup's " + quoted_path(file.name) +
                              " is not the file that was backed up: it has changed.");
        }
        backup.files[dos_name] = std::move(bytes);
    }
    return backup;
}

}  // namespace lura
