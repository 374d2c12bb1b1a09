#include "lura-data/data_files.h"

#include <array>

#include "console/text/quoting.h"
#include "formats/data_sets.h"
#include "formats/release5.h"
#include "formats/release6.h"
#include "lura-data/data_set.h"
#include "lura-data/whole_files.h"

namespace lura {

namespace {

// The converters write each file under a name of its own until it is
// complete.
struct FileInProgress {
    const char* dos_name;
    const char* file_name;
};

constexpr std::array files_in_progress{
    FileInProgress{"POEMS.TMP", ItemRecord51::file_name},
    FileInProgress{"PUBSAMP.TMP", PublisherDetailRecord51::file_name},
    FileInProgress{"STAT.TMP", StatusCell::file_name},
    FileInProgress{"PUBAMP6.TMP", PublisherDetailRecord::file_name},
    FileInProgress{"POEM6.TMP", ItemRecord::file_name},
};

const DataFileLayout* layout_of(const std::string& dos_name) {
    for (const FileInProgress& file : files_in_progress) {
        if (dos_name == file.dos_name) return data_file_layout(file.file_name);
    }
    return data_file_layout(dos_name);
}

}  // namespace

bool is_data_file_name(const std::string& dos_name) { return layout_of(dos_name) != nullptr; }

int record_length_of(const std::string& dos_name) {
    const DataFileLayout* layout = layout_of(dos_name);
    return layout ? layout->record_length : 0;
}

DataDirectory::DataDirectory(Os& os_in, const std::string& path)
    : os(os_in),
      drives(Drives::with_roots({{'C', path}}, 'C')),
      files(os, drives),
      records(files),
      path_(path) {}

std::map<std::string, std::string> DataDirectory::linux_names() {
    std::map<std::string, std::string> names;
    for (const ResolvedName& file : files.matching_files("*.*")) {
        std::string dos_name = dos_component(file.name);
        // Of two names that differ only in case, the one the programs open.
        if (is_data_file_name(dos_name) && !names.count(dos_name)) {
            names[dos_name] = files.resolve(dos_name).name;
        }
    }
    return names;
}

std::set<std::string> DataDirectory::drafts_of_the_user() {
    std::set<std::string> names;
    for (const FileInProgress& draft : files_in_progress) {
        ResolvedName where = files.resolve_new(draft.dos_name);
        std::vector<std::string> entries = files.entries_named(where);
        if (entries.empty()) continue;
        std::string target;
        FileStatus status;
        bool plain_file = entries.size() == 1 && entries.front() == where.name &&
                          os.read_link(where.path(), target) != 0 &&
                          os.stat(where.path(), status) == 0 && status.is_regular;
        if (!plain_file) names.insert(draft.dos_name);
    }
    return names;
}

DataFiles DataDirectory::read_data_files() {
    DataFiles data;
    for (const auto& [dos_name, linux_name] : linux_names()) {
        std::string path = path_ + "/" + linux_name;
        FileStatus status;
        if (os.stat(path, status) == 0 && status.size > largest_file_read) {
            throw DirectoryError(quoted_path(path) +
                                 " is larger than any file of a data set can be");
        }
        data[dos_name] = read_whole_file(os, path);
    }
    return data;
}

}  // namespace lura
