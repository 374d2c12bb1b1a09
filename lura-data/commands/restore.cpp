#include "lura-data/commands/restore.h"

#include <cerrno>

#include "console/text/quoting.h"
#include "console/text/runtime_error.h"
#include "lura-data/backup.h"
#include "lura-data/commands/commands.h"
#include "lura-data/data_files.h"
#include "lura-data/whole_files.h"

namespace lura {

namespace {

// A file being put back is written under a hidden name, which no program
// takes for a data file, and renamed over the file it replaces.
constexpr char restoring_prefix[] = ".lura-restore-";

// The data files changed, added or gone since the upgrade recorded them.
std::vector<std::string> changed_since_upgrade(const Backup& backup, const DataFiles& files) {
    std::vector<std::string> changed;
    const auto& upgraded = *backup.upgraded;
    for (const auto& [name, bytes] : files) {
        auto found = upgraded.find(name);
        if (found == upgraded.end() || found->second != checksum(bytes)) changed.push_back(name);
    }
    for (const auto& [name, sum] : upgraded) {
        if (!files.count(name)) changed.push_back(name);
    }
    return changed;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

void remove_unfinished_copies(Os& os, const std::string& directory) {
    for (const DirEntry& entry : directory_entries(os, directory)) {
        if (entry.is_regular && entry.name.rfind(restoring_prefix, 0) == 0) {
            remove_file(os, directory + "/" + entry.name);
        }
    }
}

struct Restored {
    std::vector<std::string> put_back;
    std::vector<std::string> deleted;
};

Restored put_back_backup(DataDirectory& directory, const Backup& backup) {
    Os& os = directory.os;
    const std::string& path = directory.path();
    remove_unfinished_copies(os, path);
    std::map<std::string, std::string> names = directory.linux_names();
    DataFiles files = directory.read_data_files();
    Restored restored;
    // The files the upgrade made go first, so that a full disk has room for
    // the ones put back.
    for (const auto& [dos_name, linux_name] : names) {
        if (backup.files.count(dos_name)) continue;
        remove_file(os, path + "/" + linux_name);
        restored.deleted.push_back(dos_name);
    }
    sync_directory(os, path);
    for (const auto& [dos_name, bytes] : backup.files) {
        const std::string& linux_name = backup.linux_names.at(dos_name);
        auto present = names.find(dos_name);
        bool same_name = present != names.end() && present->second == linux_name;
        if (same_name && files.at(dos_name) == bytes) continue;
        std::string copy = path + "/" + restoring_prefix + linux_name;
        try {
            write_new_file(os, copy, bytes);
        } catch (const RuntimeError&) {
            os.unlink(copy);
            throw;
        }
        if (os.rename(copy, path + "/" + linux_name) != 0) {
            raise_os_error(errno, FileOperation::rename);
        }
        if (present != names.end() && !same_name) remove_file(os, path + "/" + present->second);
        sync_directory(os, path);
        restored.put_back.push_back(dos_name);
    }
    return restored;
}

}  // namespace

int restore_command(Os& os, const RestoreOptions& options, std::ostream& out, std::ostream& err) {
    Backup backup;
    try {
        backup = read_backup(os, options.backup);
    } catch (const BackupError& error) {
        err << "lura-data restore: " << error.what() << "\n";
        return exit_refused;
    }
    std::string path = absolute_path(options.directory);
    if (!is_directory(os, path)) {
        err << "lura-data restore: " << quoted_path(path) << " is no directory.\n";
        return exit_trouble;
    }
    if (path != backup.data_directory && !options.force) {
        err << "lura-data restore: the backup " << quoted_path(backup.path) << " is of "
            << quoted_path(backup.data_directory) << ", not of " << quoted_path(path)
            << ". Use --force to put it back here all the same.\n";
        return exit_refused;
    }
    DataDirectory directory(os, path);
    try {
        if (directory.read_data_files() == backup.files) {
            out << "The data files in " << quoted_path(path) << " are those of the backup "
                << quoted_path(backup.path) << " already; nothing to do.\n";
            return exit_success;
        }
        if (backup.upgraded && !options.force) {
            std::vector<std::string> changed =
                changed_since_upgrade(backup, directory.read_data_files());
            if (!changed.empty()) {
                err << "lura-data restore: " << joined(changed) << " in " << quoted_path(path)
                    << (changed.size() == 1 ? " has" : " have")
                    << " changed since the upgrade, so LURA has been used on the new data set: "
                       "putting the backup back would lose that work. Use --force to put it "
                       "back all the same.\n";
                return exit_refused;
            }
        }
        Restored restored = put_back_backup(directory, backup);
        if (directory.read_data_files() != backup.files) {
            err << "lura-data restore: the data files in " << quoted_path(path)
                << " are not those of the backup after putting it back; the backup is "
                   "unchanged: run the restore again.\n";
            return exit_refused;
        }
        out << "The data files in " << quoted_path(path) << " are those of the backup "
            << quoted_path(backup.path) << " again (release " << backup.release << ").\n";
        if (!restored.put_back.empty()) out << "Put back: " << joined(restored.put_back) << "\n";
        if (!restored.deleted.empty()) out << "Deleted: " << joined(restored.deleted) << "\n";
        return exit_success;
    } catch (const RuntimeError& error) {
        err << "lura-data restore: " << error.what() << " in " << quoted_path(path)
            << ". The backup is unchanged: once the problem is mended, run the restore again to "
               "finish it.\n";
        return exit_refused;
    }
}

void add_restore_command(CLI::App& command, Tool& tool) {
    auto options = std::make_shared<RestoreOptions>();
    command.footer(
        "Puts back the data set that lura-data upgrade backed up: afterwards the data\n"
        "files in DIR are exactly those of BACKUP, byte for byte; data files the upgrade\n"
        "made are deleted, files that are no LURA data file are left alone. It refuses\n"
        "when data files in DIR have changed since the upgrade (LURA has been used on the\n"
        "new set), or when BACKUP is of another directory, unless --force.\n\n"
        "Exit status: 0 restored, 1 refused or failed, 2 bad arguments or a directory\n"
        "that cannot be read.");
    command.add_option("BACKUP", options->backup, "The backup directory that upgrade made.")
        ->required();
    add_directory_argument(command, options->directory);
    command.add_flag("--force", options->force,
                     "Restore over data files changed since the upgrade,\n"
                     "or into another directory than the one backed up.");
    command.callback([&tool, options] {
        WriterLock lock(tool.os);
        if (!lock_for_writing(tool, lock, options->directory, "lura-data restore")) return;
        tool.exit_status = restore_command(tool.os, *options, tool.out, tool.err);
    });
}

}  // namespace lura
