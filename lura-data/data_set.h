// A LURA data directory as every subcommand of lura-data sees it: the
// entries under the names of the data files, NAME.DAT and the drafts, which
// the verdict on the set is made from; each file of the catalogue that is
// there, found by its DOS name as the programs find it, with its state and
// bytes; and, for upgrade and restore, the directory as a drive of its own
// that they write through.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/files/drives.h"
#include "console/files/file_services.h"
#include "console/files/os.h"
#include "console/files/record_files.h"
#include "console/text/text.h"
#include "formats/conversion_steps.h"
#include "formats/data_sets.h"

namespace lura {

// The directory itself cannot be read.
class DirectoryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct FoundFile {
    enum class State {
        readable,     // a regular file; bytes holds it unless left on disk
        directory,    // a directory has the file's name
        not_regular,  // a device, a FIFO or a socket has it
        too_large,    // larger than any file of a data set can be
        unreadable,   // opening or reading it failed; problem says why
    };
    // Whether bytes holds the file: a command that reads the records in order
    // from the file itself leaves them there, whatever the file's size.
    // item_file_on_disk holds every file whole but the set's item file (the
    // newest release's), which check reads in order; where drafts are there,
    // whose verdict takes the bytes of the files, it holds that one too.
    enum class Contents { whole, left_on_disk, item_file_on_disk };

    const DataFileLayout* layout = nullptr;
    std::string linux_name;
    std::string path;  // the Linux path it was found at
    State state = State::readable;
    std::string problem;
    int64_t size = 0;
    Text bytes;
    bool on_disk = false;  // a regular file whose bytes were left on disk

    std::string_view name() const { return layout->name; }
    int record_length() const { return layout->record_length; }
    // Whole records; a cut-short last record is not counted.
    int32_t record_count() const { return static_cast<int32_t>(size / record_length()); }
    bool is_readable() const { return state == State::readable; }
    // Record n (from 1), which must be one of the whole records.
    Text record(int32_t record_number) const;
    // What is wrong with a file that cannot be read, for a finding.
    std::string state_text() const;
};

struct DataSet {
    std::string directory;
    std::vector<FoundFile> files;  // in catalogue order
    // Every entry under the name of a data file, NAME.DAT or a draft.
    std::vector<NamedEntry> entries;

    const FoundFile* find(std::string_view dos_name) const;
    // The file of the role that a set of the release would use, if present.
    const FoundFile* find(FileRole role) const;
    // What the entries there, and the bytes of any draft among them, make
    // of the set.
    SetVerdict verdict;
};

// A data directory as drive C: of its own, its current directory the root.
class DataDirectory {
  public:
    DataDirectory(Os& os, const std::string& path);
    DataDirectory(const DataDirectory&) = delete;
    DataDirectory& operator=(const DataDirectory&) = delete;

    const std::string& path() const { return path_; }
    // Every entry under the name of a data file, NAME.DAT or a draft, by
    // Linux name. Raises the run-time error of a listing that fails.
    std::vector<NamedEntry> entries();
    // The catalogue's files there, with the entries.
    DataSet data_set(FoundFile::Contents contents);
    // The Linux names of the data files and drafts there that the programs
    // open, by DOS name.
    std::map<std::string, std::string> linux_names();
    // Their bytes. Raises DirectoryError for a file larger than any of a
    // data set.
    DataFiles read_data_files();

    Drives drives;
    FileServices files;
    RecordFiles records;
    // The files' seam: every call comes after the gathered writes.
    Os& os;

  private:
    std::string path_;
};

// The set in the directory as given. Raises DirectoryError when the
// directory cannot be listed.
DataSet read_data_set(Os& os, const std::string& directory,
                      FoundFile::Contents contents = FoundFile::Contents::whole);

// Whether a file written at the path would be written into the data set in
// the directory: the path is one of its files, or a link to one, or it gives
// a data file's name, in any case, in the data directory however it reaches
// it (a link to the directory, "..", another spelling), as devices and
// inodes tell.
bool writes_into_data_set(Os& os, const std::string& path, const std::string& directory);

// The largest file read whole; the largest file of a data set is STAT.DAT,
// 196,578 bytes.
constexpr int64_t largest_file_read = 16 * 1024 * 1024;

}  // namespace lura
