/*
 * Puts the data files of a backup back into a data directory, in steps that a later run can
 * finish. It picks and reads the backup, scans the directory into names and checksums and compares
 * them with the states the backup knows, refusing changed files unless forced. The decision goes
 * into a journal before the first data file is touched, and put_back_backup works from that
 * journal, whether it was just made or left by an earlier run. A second scan checks the result,
 * and the journal is removed only when that scan matches. The command line holds the writer lock
 * around all of this.
 */
#include "lura-data/commands/restore.h"

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "console/files/backup_files.h"
#include "console/files/file_services.h"
#include "console/files/whole_files.h"
#include "console/text/quoting.h"
#include "console/text/runtime_error.h"
#include "lura-data/backup.h"
#include "lura-data/commands/commands.h"
#include "lura-data/data_set.h"
#include "lura-data/restore_states.h"

namespace lura {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file being put back is written under a hidden name, which no program
// takes for a data file, and renamed over the file it replaces.
constexpr char restoring_prefix[] = ".lura-restore-";
// What a restore under way has decided, in the backup directory: a rerun
// finishes it from there.
constexpr char journal_name[] = "lura-restore.json";

std::string journal_path(const Backup& backup) { return backup.path + "/" + journal_name; }

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + quoted_path(name);
    return text;
}

// The data files in the directory, by Linux name: those of the backup's
// states, and the others that are no spelling of one of theirs.
struct Found {
    // Checksums by name, in the same form as KnownStates holds them, so that whole sets can be
    // compared with ==.
    DirectoryState files;
    // Names only: these files are never read, as no state has a checksum to compare them with. One
    // entry is enough to keep the set from counting as unchanged.
    std::vector<std::string> others;
};

Found found_files(Os& os, const std::string& path, const KnownStates& known) {
    Found found;
    DataDirectory directory(os, path);
    for (const NamedEntry& entry : directory.entries()) {
        std::string file = path + "/" + entry.linux_name;
        FileStatus status;
        // A link to nothing, or in a loop, is no file; a stat that fails
        // otherwise says nothing of what is there.
        if (os.stat(file, status) != 0) {
            if (errno == ENOENT || errno == ELOOP) continue;
            raise_os_error(errno, FileOperation::probe, file);
        }
        // A directory or device that bears a data file's name counts as absent.
        if (!status.is_regular) continue;
        // The exact Linux name decides first. Only then is the DOS name looked at, so a file the
        // set lists is checksummed and never taken for another spelling of itself.
        if (known.names().count(entry.linux_name)) {
            found.files[entry.linux_name] = known.checksum_of(read_whole_file(os, file));
        } else if (!known.dos_names().count(entry.dos_name)) {
            // Another spelling of a name of the set is the writer's own file,
            // which the programs do not open while the set's file is there.
            found.others.push_back(entry.linux_name);
        }
    }
    return found;
}

// Written to disk before the data directory changes. A rerun needs it because the files of a
// half-finished restore are a mixture that may match no state of the backup.
struct Journal {
    std::string directory;
    DirectoryState before;               // what the restore found
    std::vector<std::string> set_aside;  // of those, what goes into the side directory
    std::string side_directory;
    std::map<std::string, std::string> copies;  // hidden names by the file they replace
};

// Gives nothing both when there is no journal and when its text is not the expected JSON: a syntax
// error, a missing key and a value of the wrong type all throw json::exception. The caller then
// decides afresh from the files. A stat or read that fails for another reason is raised instead,
// since a journal may well be there.
std::optional<Journal> read_journal(Os& os, const Backup& backup) {
    FileStatus status;
    if (os.stat(journal_path(backup), status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        raise_os_error(errno, FileOperation::probe, journal_path(backup));
    }
    try {
        json document = json::parse(read_whole_file(os, journal_path(backup)));
        Journal journal;
        journal.directory = document.at("directory").get<std::string>();
        journal.before = document.at("before").get<DirectoryState>();
        journal.set_aside = document.at("set_aside").get<std::vector<std::string>>();
        journal.side_directory = document.at("side_directory").get<std::string>();
        journal.copies = document.at("copies").get<std::map<std::string, std::string>>();
        // These names are later appended to the data directory's path, to be written and removed
        // there. Each must therefore start with the hidden prefix (rfind at position 0 tests just
        // that) and hold no slash, so that it cannot name a data file or lead into another
        // directory. One bad name discards the whole journal.
        for (const auto& [name, copy] : journal.copies) {
            if (copy.rfind(restoring_prefix, 0) != 0 || copy.find('/') != std::string::npos) {
                return std::nullopt;
            }
        }
        return journal;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// The keys must stay the same as those read_journal asks for: it treats a journal without one of
// them as no journal at all.
void write_journal(Os& os, const Backup& backup, const Journal& journal) {
    json document = {{"directory", journal.directory},
                     {"before", journal.before},
                     {"set_aside", journal.set_aside},
                     {"side_directory", journal.side_directory},
                     {"copies", journal.copies}};
    replace_file(os, journal_path(backup), document.dump(2) + "\n");
}

// A restore that was cut short left each file as it found it, as the backup
// has it, or gone (deleted, or set aside).
bool resumes(const Journal& journal, const DirectoryState& found, const KnownStates& known) {
    // Only files that are there are tested, so one that is gone passes. If the journal has
    // checksum A for a file and the backup has B, then A, B or no file lets the restore go on,
    // while C means that somebody wrote to it after the cut. A name that neither side lists fails
    // as well.
    for (const auto& [name, sum] : found) {
        auto before = journal.before.find(name);
        auto backed_up = known.backup().find(name);
        bool as_before = before != journal.before.end() && before->second == sum;
        bool as_backed_up = backed_up != known.backup().end() && backed_up->second == sum;
        if (!as_before && !as_backed_up) return false;
    }
    return true;
}

// A hidden name for each file to put back that no file has now.
std::map<std::string, std::string> names_for_copies(Os& os, const std::string& path,
                                                    const Backup& backup) {
    std::map<std::string, std::string> copies;
    for (const auto& [dos_name, file] : backup.record.files) {
        // The first try for a file X is .lura-restore-X, the next .lura-restore-2-X, then
        // .lura-restore-3-X. Whatever sits under a name, even a directory, makes it taken. Only
        // ENOENT proves a name free, so other errors end the search.
        for (int n = 1;; ++n) {
            std::string copy =
                restoring_prefix + (n == 1 ? "" : std::to_string(n) + "-") + file.name;
            FileStatus status;
            if (os.stat(path + "/" + copy, status) == 0) continue;
            if (errno != ENOENT) raise_os_error(errno, FileOperation::probe, path + "/" + copy);
            copies[file.name] = copy;
            break;
        }
    }
    return copies;
}

// A copy of this restore that a cut left: under the name it journaled, with
// the first bytes of the file it was to become.
void remove_unfinished_copies(Os& os, const std::string& path, const Backup& backup,
                              const Journal& journal) {
    // Only the names in the journal are looked at, and a file goes only if its content fits too. A
    // copy of 300 bytes must equal the first 300 bytes of the backup's file, and an empty one
    // always fits. One longer than the backup's file never does, as substr stops at the end of the
    // bytes, and it is left alone.
    for (const auto& [dos_name, file] : backup.record.files) {
        auto copy = journal.copies.find(file.name);
        if (copy == journal.copies.end()) continue;
        std::string copy_path = path + "/" + copy->second;
        FileStatus status;
        if (os.stat(copy_path, status) != 0) {
            if (errno != ENOENT) raise_os_error(errno, FileOperation::probe, copy_path);
            continue;
        }
        if (!status.is_regular) continue;
        const Text& bytes = backup.files.at(dos_name);
        if (read_whole_file(os, copy_path) == bytes.substr(0, static_cast<size_t>(status.size))) {
            remove_file(os, copy_path);
        }
    }
}

// What this run did, for the report. Files that an earlier, cut run dealt with are not listed
// again.
struct Restored {
    std::vector<std::string> put_back;
    std::vector<std::string> deleted;
    std::vector<std::string> set_aside;
};

// Carries out the journal: clears leftover copies, sets files aside, deletes what the backup does
// not have, then writes what is missing or different. It compares with the files as they are now,
// not with journal.before, so deletions and files already put back by an earlier run are not
// repeated.
Restored put_back_backup(Os& os, const std::string& path, const Backup& backup,
                         const Journal& journal, const KnownStates& known) {
    Restored restored;
    remove_unfinished_copies(os, path, backup, journal);
    Found found = found_files(os, path, known);
    for (const std::string& name : journal.set_aside) {
        FileStatus status;
        if (os.stat(path + "/" + name, status) != 0) {
            if (errno != ENOENT) raise_os_error(errno, FileOperation::probe, path + "/" + name);
            continue;
        }
        move_or_copy_into(os, path + "/" + name, journal.side_directory);
        // Forgotten here so that the loop below does not try to delete a file that has moved, and
        // the last loop sees it as missing and writes the backup's version. For a name from
        // Found::others this does nothing, as it was never in files.
        found.files.erase(name);
        restored.set_aside.push_back(name);
    }
    sync_directory(os, path);
    // The files the change made go first, so that a full disk has room for
    // the ones put back.
    for (const auto& [name, sum] : found.files) {
        // A file the backup has too stays for now, even with other content: the rename below
        // replaces it, so its name is not without a file in the meantime.
        if (known.backup().count(name)) continue;
        remove_file(os, path + "/" + name);
        restored.deleted.push_back(name);
    }
    sync_directory(os, path);
    for (const auto& [dos_name, file] : backup.record.files) {
        auto there = found.files.find(file.name);
        // Files that already have the backup's checksum are neither rewritten nor reported. This
        // is also how a rerun carries on after the last file that was finished.
        if (there != found.files.end() && there->second == file.checksum) continue;
        std::string copy = path + "/" + journal.copies.at(file.name);
        FileStatus original = file_status(os, backup.path + "/" + file.name);
        try {
            write_new_file(os, copy, backup.files.at(dos_name), &original);
        } catch (const RuntimeError&) {
            // The result of the unlink is ignored, so that the error which stopped the writing is
            // the one reported.
            os.unlink(copy);
            throw;
        }
        // The copy lies in the same directory as its target, so this is a rename within one file
        // system, which replaces the target in one step. A cut leaves either the old file or the
        // complete new one under the real name.
        if (os.rename(copy, path + "/" + file.name) != 0) {
            raise_os_error(errno, FileOperation::rename, path + "/" + file.name);
        }
        sync_directory(os, path);
        restored.put_back.push_back(file.name);
    }
    return restored;
}

// The name is the data directory's own with a local time stamp added, so it lies beside that
// directory: /home/lura at 14:07:09 on 5 March 1994 gives /home/lura.set-aside-19940305-140709.
// The stamp takes 15 characters and its end mark, well within the buffer.
std::string side_directory_path(const std::string& path, std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return path + ".set-aside-" + stamp;
}

// What made the backup's change, as the refusal names it.
std::string change_of(const Backup& backup) {
    return backup.record.made_by == made_by_upgrade ? "the upgrade"
                                                    : "LURAI's option E or F wrote a new data set";
}

// The files not as any state of the backup has them: the writer's work.
std::vector<std::string> not_made_by_change(const Found& found, const KnownStates& known) {
    // No state lists these names, so they count as the writer's work without a look at their
    // content.
    std::vector<std::string> names = found.others;
    for (const auto& [name, sum] : found.files) {
        // Each file is judged alone. The result can therefore be empty although the set as a whole
        // is no known state, for instance when files of two different states are mixed.
        if (!known.made_by_change(name, sum)) names.push_back(name);
    }
    return names;
}

// A lone argument is the backup where it holds a backup's record, and
// otherwise the data directory, whose newest backup is put back.
void take_lone_argument(Os& os, RestoreOptions& options) {
    FileStatus status;
    // With no argument at all, or with a backup, nothing moves: the directory stays "." as the
    // caller set it. For an argument DIR without a record in it, DIR becomes the directory, and
    // the emptied backup tells restore_command to look for the newest one.
    if (options.backup.empty() || os.stat(options.backup + "/" + backup_record_name, status) == 0) {
        return;
    }
    options.directory = options.backup;
    options.backup.clear();
}

}  // namespace

// Must run under the writer lock, which the caller takes: the scan, the decision and the changes
// rely on nobody else writing in between. Until the journal is written, every return leaves the
// data files as they were.
int restore_command(Os& os, const RestoreOptions& options, std::ostream& out, std::ostream& err,
                    std::time_t now) {
    std::string backup_path = options.backup;
    if (backup_path.empty()) {
        std::vector<std::string> backups = backups_of(os, options.directory);
        if (backups.empty()) {
            err << "lura-data restore: there is no backup of "
                << quoted_path(absolute_path(options.directory))
                << " beside it; name the backup to put back.\n";
            return exit_refused;
        }
        // Relies on backups_of listing the newest last.
        backup_path = backups.back();
        if (backups.size() > 1) {
            out << "Putting back the newest of the " << backups.size() << " backups of "
                << quoted_path(absolute_path(options.directory)) << ": " << quoted_path(backup_path)
                << "\n";
        }
    }
    Backup backup;
    try {
        backup = read_backup(os, backup_path);
    } catch (const BackupError& error) {
        err << "lura-data restore: " << error.what() << "\n";
        return exit_refused;
    }
    std::string path = absolute_path(options.directory);
    if (!is_directory(os, path)) {
        err << "lura-data restore: " << quoted_path(path) << " is no directory.\n";
        return exit_trouble;
    }
    const std::string& backed_up = backup.record.data_directory;
    if (path != backed_up && !options.force) {
        err << "lura-data restore: the backup " << quoted_path(backup.path) << " is of "
            << quoted_path(backed_up) << ", not of " << quoted_path(path)
            << ". Use --force to put it back here all the same.\n";
        return exit_refused;
    }
    KnownStates known(backup);
    try {
        Found found = found_files(os, path, known);
        std::optional<Journal> journal = read_journal(os, backup);
        // A journal is followed only if it is for this directory and the files still fit it.
        // Otherwise it is dropped and the checks below run as for a first restore, so they may
        // refuse; a fresh journal then replaces it on disk.
        if (journal && (journal->directory != path || !found.others.empty() ||
                        !resumes(*journal, found.files, known))) {
            journal.reset();
        }
        // Not taken while a journal is being followed, even if all files match already: the cut
        // may have come after the last rename, and the journal still has to be removed by going
        // through to the end.
        if (!journal && found.files == known.backup() && found.others.empty()) {
            out << "The data files in " << quoted_path(path) << " are those of the backup "
                << quoted_path(backup.path) << " already; nothing to do.\n";
            return exit_success;
        }
        if (!journal) {
            Journal fresh;
            fresh.directory = path;
            fresh.before = found.files;
            if (!found.others.empty() || !known.holds(found.files)) {
                std::vector<std::string> work = not_made_by_change(found, known);
                if (!options.force) {
                    // Here every file matches some state by itself and only the combination is
                    // unknown, so the message names the files that differ from the change's result
                    // instead.
                    if (work.empty()) work = known.differing_from_result(found.files);
                    err << "lura-data restore: " << joined(work) << " in " << quoted_path(path)
                        << (work.size() == 1 ? " has" : " have") << " changed since "
                        << change_of(backup)
                        << ", so LURA has been used on the new data "
                           "set: putting the backup back would lose that work. Nothing was "
                           "changed. With --force the restore moves "
                        << (work.size() == 1 ? "it" : "them") << " into a new directory beside "
                        << quoted_path(path) << " first.\n";
                    return exit_refused;
                }
                // This can be empty under --force, when only the combination was unknown. Then
                // there is nothing to set aside and no side directory is made.
                fresh.set_aside = work;
            }
            fresh.copies = names_for_copies(os, path, backup);
            if (!fresh.set_aside.empty()) {
                // Made before the journal, which has to record the name that make_new_directory
                // returned. The parent is synced first, so that the journal does not name a
                // directory that a crash has lost.
                fresh.side_directory = make_new_directory(os, side_directory_path(path, now), true);
                sync_directory(os, fs::path(path).parent_path().string());
            }
            // From here on a cut can be resumed. This must come before put_back_backup: without
            // the journal, a rerun would see a mixture of old and new files and could refuse it as
            // changed.
            write_journal(os, backup, fresh);
            journal = fresh;
        }
        Restored restored = put_back_backup(os, path, backup, *journal, known);
        Found after = found_files(os, path, known);
        // On a mismatch the journal stays where it is, so the next run can pick it up if the files
        // still fit it.
        if (after.files != known.backup()) {
            err << "lura-data restore: the data files in " << quoted_path(path)
                << " are not those of the backup after putting it back; the backup is "
                   "unchanged: run the restore again.\n";
            return exit_refused;
        }
        remove_file(os, journal_path(backup));
        sync_directory(os, backup.path);
        out << "The data files in " << quoted_path(path) << " are those of the backup "
            << quoted_path(backup.path) << " again (release " << backup.record.release << ").\n";
        if (!restored.set_aside.empty()) {
            out << "Set aside, as they were changed since the backup: "
                << joined(restored.set_aside) << " (in " << quoted_path(journal->side_directory)
                << ")\n";
        }
        if (!restored.put_back.empty()) out << "Put back: " << joined(restored.put_back) << "\n";
        if (!restored.deleted.empty()) out << "Deleted: " << joined(restored.deleted) << "\n";
        return exit_success;
    } catch (const RuntimeError& error) {
        // An error may come after some files were replaced. The journal, if it was written, is
        // still there for the rerun that the message asks for.
        err << "lura-data restore: " << error.what() << " in " << quoted_path(path)
            << ". The backup is unchanged: once the problem is mended, run the restore again to "
               "finish it.\n";
        return exit_refused;
    }
}

CommandLine restore_command_line(Tool& tool) {
    // The option entries keep plain pointers into this object, and the run function holds a share
    // of it, so it outlives this call.
    auto options = std::make_shared<RestoreOptions>();
    CommandOption directory = directory_argument(options->directory);
    // Empty until DIR is given: a lone argument may be either.
    options->directory.clear();
    return {.footer =
                "Puts back the data set that lura-data upgrade (or LURAI's option E or F) backed\n"
                "up: afterwards the data files in DIR are exactly those of BACKUP, byte for byte;\n"
                "data files the upgrade made are deleted, files that are no LURA data file are\n"
                "left alone. Without BACKUP (or with DIR alone) it takes the newest backup\n"
                "beside DIR under the name upgrade gives it, and says which where there are\n"
                "several. It refuses when data files in DIR are neither those of the backup,\n"
                "nor of the upgrade, nor of a step between (LURA has been used on the new set),\n"
                "or when BACKUP is of another directory, unless --force; --force moves such\n"
                "files into a new directory beside DIR first. A restore cut short is finished\n"
                "by running it again.\n\n"
                "Exit status: 0 restored, 1 refused or failed, 2 bad arguments or a directory\n"
                "that cannot be read.",
            .options = {{.names = "BACKUP",
                         .help = "The backup directory that upgrade made (default:\n"
                                 "the newest backup beside DIR).",
                         .value = &options->backup},
                        directory,
                        {.names = "--force",
                         .help = "Restore over data files changed since the upgrade\n"
                                 "(moved aside first), or into another directory\n"
                                 "than the one backed up.",
                         .value = &options->force}},
            .run = [&tool, options] {
                // BACKUP comes first among the arguments, so a lone DIR lands in options->backup
                // and has to be sorted out here. This must happen before the lock, which is taken
                // on the directory finally chosen.
                if (options->directory.empty()) {
                    options->directory = ".";
                    take_lone_argument(tool.os, *options);
                }
                // Held until the function returns, and so through the whole restore.
                WriterLock lock(tool.os);
                if (!lock_for_writing(tool, lock, options->directory, "lura-data restore")) return;
                tool.exit_status = restore_command(tool.os, *options, tool.out, tool.err);
            }};
}

}  // namespace lura
