/*
 * Deletes what killed runs left, judging each directory entry by its name, its process and its
 * contents in turn. Both public functions take the process number out of the name and delete only
 * when all the tests pass; a doubt, such as a listing or a read that fails, keeps the entry.
 * Neither function reports what it removed or could not remove.
 */
#include "lura-data/leftovers.h"

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

#include "console/files/file_services.h"
#include "console/files/whole_files.h"
#include "console/files/writer_lock.h"
#include "console/text/runtime_error.h"
#include "formats/backup_record.h"
#include "formats/conversion_steps.h"

namespace lura {

namespace {

namespace fs = std::filesystem;

bool is_digits(std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A process that is gone: none of that number, as far as signals can tell.
bool is_gone(std::string_view pid) {
    // Signal 0 delivers nothing and only tests whether the process exists. Any error but ESRCH
    // counts as alive: EPERM, for one, means that the process runs under another user.
    return is_digits(pid) && ::kill(std::stoi(std::string(pid)), 0) != 0 && errno == ESRCH;
}

bool starts_with_bytes(const Text& bytes, std::string_view start) {
    // Bytes shorter than the start compare unequal, so a header cut off in the middle does not
    // match.
    return bytes.compare(0, start.size(), start) == 0;
}

bool is_regular_file(Os& os, const std::string& path) {
    FileStatus status;
    return os.stat(path, status) == 0 && status.is_regular;
}

bool holds_only(Os& os, const std::string& path, std::string_view start) {
    try {
        Text bytes = read_whole_file(os, path);
        // An empty file passes too: a run can be killed after creating its file and before writing
        // to it.
        return bytes.empty() || starts_with_bytes(bytes, start);
    } catch (const RuntimeError&) {
        return false;
    }
}

// What a dry run writes into its copies and their backup.
bool is_dry_run_file(const std::string& name) {
    if (name == WriterLock::file_name || name == backup_record_name ||
        name == std::string(backup_record_name) + ".new") {
        return true;
    }
    std::string dos_name = dos_component(name);
    // A name whose DOS form has another length was altered on the way and is not one the tool
    // wrote.
    if (dos_name.size() != name.size()) return false;
    // Drafts among them.
    return is_data_file_name(dos_name);
}

// One unexpected entry at either level rejects the whole directory, and the check ends before
// anything is deleted. An empty directory passes, as a run killed early may leave one.
bool is_dry_run_directory(Os& os, const std::string& path) {
    std::vector<DirEntry> entries;
    if (os.list_directory(path, entries) != 0) return false;
    for (const DirEntry& entry : entries) {
        if (!entry.is_directory || (entry.name != "data" && entry.name != "backup")) return false;
        std::vector<DirEntry> files;
        if (os.list_directory(path + "/" + entry.name, files) != 0) return false;
        for (const DirEntry& file : files) {
            if (!file.is_regular || !is_dry_run_file(file.name)) return false;
        }
    }
    return true;
}

// Deletes whatever it lists without looking at names, so is_dry_run_directory must have accepted
// the path first. rmdir takes only empty directories, hence files, then subdirectories, then the
// directory itself.
void remove_dry_run_directory(Os& os, const std::string& path) {
    std::vector<DirEntry> entries;
    os.list_directory(path, entries);
    for (const DirEntry& entry : entries) {
        std::vector<DirEntry> files;
        os.list_directory(path + "/" + entry.name, files);
        for (const DirEntry& file : files) os.unlink(path + "/" + entry.name + "/" + file.name);
        os.rmdir(path + "/" + entry.name);
    }
    os.rmdir(path);
}

}  // namespace

void remove_killed_exports(Os& os, const std::string& database) {
    // The first bytes of an SQLite database and of its rollback journal.
    constexpr std::string_view database_start("SQLite format 3\0", 16);
    // Both lengths are spelled out because a string_view made from a bare literal stops at the
    // first zero byte, which would lose the sixteenth byte of the database header.
    constexpr std::string_view journal_start("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    fs::path path(database);
    // A bare file name has an empty parent path, which cannot be listed; "." stands for it.
    std::string directory = path.parent_path().empty() ? "." : path.parent_path().string();
    std::string prefix = path.filename().string() + ".part-";
    std::vector<DirEntry> entries;
    if (os.list_directory(directory, entries) != 0) return;
    for (const DirEntry& entry : entries) {
        if (!entry.is_regular || !entry.name.starts_with(prefix)) continue;
        // For the database out.db, the entry out.db.part-4711-journal leaves "4711-journal" here,
        // and 4711 once the suffix of 8 characters is off.
        std::string_view pid = std::string_view(entry.name).substr(prefix.size());
        bool journal = pid.ends_with("-journal");
        if (journal) pid.remove_suffix(8);
        std::string file = directory + "/" + entry.name;
        if (is_gone(pid) && is_regular_file(os, file) &&
            holds_only(os, file, journal ? journal_start : database_start)) {
            os.unlink(file);
        }
    }
}

void remove_killed_dry_runs(Os& os, const std::string& temporary_directory) {
    constexpr std::string_view prefix = "lura-data-dry-run-";
    std::vector<DirEntry> entries;
    if (os.list_directory(temporary_directory, entries) != 0) return;
    for (const DirEntry& entry : entries) {
        if (!entry.is_directory || !entry.name.starts_with(prefix)) continue;
        std::string_view rest = std::string_view(entry.name).substr(prefix.size());
        size_t dash = rest.find('-');
        if (dash == std::string_view::npos) continue;
        std::string_view time_and_number = rest.substr(dash + 1);
        size_t second_dash = time_and_number.find('-');
        // The name lura-data-dry-run-4711-85-2 splits into process 4711, time 85 and number 2.
        // Without a second dash, substr up to npos takes the whole rest as the time.
        bool named_so = is_digits(time_and_number.substr(0, second_dash)) &&
                        (second_dash == std::string_view::npos ||
                         is_digits(time_and_number.substr(second_dash + 1)));
        std::string path = temporary_directory + "/" + entry.name;
        if (named_so && is_gone(rest.substr(0, dash)) && is_dry_run_directory(os, path)) {
            remove_dry_run_directory(os, path);
        }
    }
}

}  // namespace lura
