/*
 * Presents a Linux directory as drive C, so that names in it are looked up by DOS rules, and loads
 * its data files whole into memory. The name listing settles which Linux entry each DOS name
 * opens; the reader then takes those entries by their Linux paths.
 */
#include "lura-data/data_files.h"

#include "console/files/whole_files.h"
#include "console/text/quoting.h"
#include "formats/conversion_steps.h"
#include "lura-data/data_set.h"

namespace lura {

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
    for (const ConversionStep& step : conversion_steps) {
        ResolvedName where = files.resolve_new(step.draft);
        std::vector<std::string> entries = files.entries_named(where);
        if (entries.empty()) continue;
        std::string target;
        FileStatus status;
        // Not the user's only if one entry has the name, spelled as a new file would be, and is a
        // regular file. The link test is separate because stat looks through a link to its target.
        bool plain_file = entries.size() == 1 && entries.front() == where.name &&
                          os.read_link(where.path(), target) != 0 &&
                          os.stat(where.path(), status) == 0 && status.is_regular;
        if (!plain_file) names.insert(step.draft);
    }
    return names;
}

DataFiles DataDirectory::read_data_files() {
    DataFiles data;
    for (const auto& [dos_name, linux_name] : linux_names()) {
        std::string path = path_ + "/" + linux_name;
        FileStatus status;
        // Checked before the read, so that an oversized file is never loaded; a failed stat goes
        // on to the read.
        if (os.stat(path, status) == 0 && status.size > largest_file_read) {
            throw DirectoryError(quoted_path(path) +
                                 " is larger than any file of a data set can be");
        }
        data[dos_name] = read_whole_file(os, path);
    }
    return data;
}

}  // namespace lura
