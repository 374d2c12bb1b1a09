#include "setup/data_set_backup.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/files/backup_files.h"
#include "console/files/directory_listings.h"
#include "console/files/file_services.h"
#include "console/files/whole_files.h"
#include "console/text/quoting.h"
#include "formats/data_sets.h"

namespace lura {

namespace {

namespace fs = std::filesystem;

// The data files of every release and NAME.DAT, of two spellings of one DOS
// name the one the programs open, in the byte order of their names. Each is
// looked up by its name: a directory of thousands of other files is not
// listed for a dozen names.
std::vector<ResolvedName> set_files_here(System& sys) {
    sys.records.close_all_files();
    std::vector<ResolvedName> files;
    for (const DataFileLayout& layout : data_file_layouts()) {
        ResolvedName file = sys.files.resolve(std::string(layout.name));
        if (file.exists && !file.is_directory) files.push_back(file);
    }
    std::sort(files.begin(), files.end(),
              [](const ResolvedName& a, const ResolvedName& b) { return a.name < b.name; });
    return files;
}

// The files that option E writes over go into the backup; the others of the
// set (NAME.DAT, an older release's files) stay, and are copied, so that the
// backup is of the whole set.
bool is_replaced(const ResolvedName& file) {
    const DataFileLayout* layout = data_file_layout(dos_component(file.name));
    return layout->is_data_file() && layout->belongs_to(Release::release6);
}

// How many entries of whatever type stand for each DOS name in the
// directory, from one listing for every file of the set: a lookup per file
// would list a large directory once per file.
std::map<std::string, int> entries_per_dos_name(Os& os, const std::string& directory) {
    std::vector<std::string> names;
    if (os.list_names(directory, names) != 0) {
        raise_os_error(errno, FileOperation::list_directory, directory);
    }
    std::map<std::string, int> counts;
    for (const std::string& name : names) {
        std::string dos_name = entry_dos_name(name);
        if (!dos_name.empty()) ++counts[dos_name];
    }
    return counts;
}

// A link is followed as the programs follow it, and of two spellings of one
// name the one the programs open is written over where it stands: those
// stay, copied, so that option E writes into the file it always wrote into
// and never into the other spelling.
std::vector<bool> movable_files(Os& os, const std::vector<ResolvedName>& files) {
    std::map<std::string, int> entries = entries_per_dos_name(os, files.front().directory_path);
    std::vector<bool> movable;
    for (const ResolvedName& file : files) {
        std::string target;
        movable.push_back(is_replaced(file) && os.read_link(file.path(), target) != 0 &&
                          entries[dos_component(file.name)] == 1);
    }
    return movable;
}

bool has_replaced_files(const std::vector<ResolvedName>& files) {
    for (const ResolvedName& file : files) {
        if (is_replaced(file)) return true;
    }
    return false;
}

// The release every data file belongs to, as the names of upgrade's backups
// say it.
std::string release_of(const std::vector<ResolvedName>& files) {
    for (Release release : {Release::release6, Release::release51, Release::release50}) {
        bool all = true;
        for (const ResolvedName& file : files) {
            const DataFileLayout* layout = data_file_layout(dos_component(file.name));
            all = all && (!layout->is_data_file() || layout->belongs_to(release));
        }
        if (all) return std::string(release_name(release));
    }
    return "mixed";
}

std::string record_path(const std::string& backup) { return backup + "/" + backup_record_name; }

// A backup that failed: what was moved goes back, what was copied goes.
void undo_backup(Os& os, const std::string& backup, const std::vector<ResolvedName>& files,
                 const std::vector<bool>& moved) {
    // The file in hand when the failure came was not moved: its copy, if
    // begun, was made new by this run.
    for (size_t i = 0; i < std::min(moved.size() + 1, files.size()); ++i) {
        std::string copy = backup + "/" + files[i].name;
        if (i < moved.size() && moved[i]) {
            os.rename(copy, files[i].path());
        } else {
            os.unlink(copy);
        }
    }
    os.unlink(record_path(backup));
    os.unlink(record_path(backup) + ".new");
    os.rmdir(backup);
}

void note_backup(System& sys, const DataSetBackup& backup) {
    sys.files.note("backed up the data set in " + quoted_path(backup.path) +
                   ", which lura-data restore puts back: " + backup.moved_and_copied);
}

}  // namespace

std::optional<DataSetBackup> back_up_data_set(System& sys, std::time_t now) {
    std::vector<ResolvedName> files = set_files_here(sys);
    if (!has_replaced_files(files)) return std::nullopt;
    Os& os = sys.files.os();
    std::string directory = fs::absolute(files.front().directory_path).lexically_normal().string();
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    DataSetBackup backup;
    backup.record.data_directory = directory;
    backup.record.release = release_of(files);
    backup.record.made_by = made_by_data_file_initialization;
    for (const ResolvedName& file : files) {
        backup.record.files[dos_component(file.name)] =
            backed_up_file(file.name, read_whole_file(os, file.path()));
    }
    Text record;
    try {
        record = encode_backup_record(backup.record);
    } catch (const BackupRecordError&) {
        raise_error(ErrorCode::bad_file_name);
    }
    std::vector<bool> movable = movable_files(os, files);
    backup.path =
        make_new_directory(os, backup_directory_name(directory, backup.record.release, now), true);
    std::vector<bool> moved;
    bool copying = false;  // where one move fails, the rest would too
    try {
        // The record comes first: a set moved half way is still the backup's.
        replace_file(os, record_path(backup.path), record);
        sync_directory(os, fs::path(backup.path).parent_path().string());
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string& file = files[i].path();
            bool move = movable[i] && !copying && move_into(os, file, backup.path);
            if (!move) copy_into(os, file, backup.path);
            copying = copying || (movable[i] && !move);
            moved.push_back(move);
        }
        sync_directory(os, backup.path);
        sync_directory(os, directory);
    } catch (const RuntimeError&) {
        undo_backup(os, backup.path, files, moved);
        sys.files.forget_listings();
        throw;
    }
    sys.files.forget_listings();
    for (size_t i = 0; i < files.size(); ++i) {
        backup.moved_and_copied += (i == 0 ? "" : ", ") +
                                   std::string(moved[i] ? "moved " : "copied ") +
                                   quoted_path(files[i].name);
    }
    note_backup(sys, backup);
    return backup;
}

void record_fresh_set(System& sys, DataSetBackup& backup) {
    Os& os = sys.files.os();
    BackedUpFiles result;
    try {
        for (const ResolvedName& file : set_files_here(sys)) {
            result[dos_component(file.name)] =
                backed_up_file(file.name, read_whole_file(os, file.path()));
        }
        backup.record.result = result;
        replace_file(os, record_path(backup.path), encode_backup_record(backup.record));
    } catch (const RuntimeError& error) {
        // The set is written; a restore over it now asks for --force.
        sys.files.note("the backup " + quoted_path(backup.path) +
                       " does not know the new data set (" + error.what() +
                       "): lura-data restore puts it back only with --force");
    }
}

}  // namespace lura
