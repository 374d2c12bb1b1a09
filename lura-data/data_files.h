// The files of a LURA data directory that an upgrade reads, converts, backs
// up and restores: the data files of every release, the files in progress
// that a conversion cut short leaves, and NAME.DAT. They are found by their
// DOS names, as the programs find them.
#pragma once

#include <map>
#include <set>
#include <string>

#include "console/files/drives.h"
#include "console/files/file_services.h"
#include "console/files/os.h"
#include "console/files/record_files.h"
#include "console/text/text.h"
#include "formats/conversion_steps.h"

namespace lura {

// A data directory as drive C: of its own, its current directory the root.
class DataDirectory {
  public:
    DataDirectory(Os& os, const std::string& path);
    DataDirectory(const DataDirectory&) = delete;
    DataDirectory& operator=(const DataDirectory&) = delete;

    const std::string& path() const { return path_; }
    // The Linux names of the data files there, by DOS name.
    std::map<std::string, std::string> linux_names();
    // Raises DirectoryError for a file larger than any of a data set.
    DataFiles read_data_files();
    // The names of the files in progress under which an entry stands that no
    // conversion left, whatever it holds: a second spelling, a link (to
    // nothing too), anything but a regular file under the name's own
    // upper-case spelling.
    std::set<std::string> drafts_of_the_user();

    Os& os;
    Drives drives;
    FileServices files;
    RecordFiles records;

  private:
    std::string path_;
};

}  // namespace lura
