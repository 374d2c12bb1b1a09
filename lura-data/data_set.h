// The files of a LURA data directory as lura-data sees them: each file of
// the catalogue that is there, found by its DOS name, with its bytes. It is
// read through the Os seam and never opened for writing.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/files/os.h"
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
    enum class Contents { whole, left_on_disk };

    const DataFileLayout* layout = nullptr;
    std::string linux_name;
    std::string path;  // the Linux path it was found at
    State state = State::readable;
    std::string problem;
    int64_t size = 0;
    Text bytes;

    std::string_view name() const { return layout->name; }
    int record_length() const { return layout->record_length; }
    // Whole records; a cut-short last record is not counted.
    int32_t record_count() const;
    bool is_readable() const { return state == State::readable; }
    // Record n (from 1), which must be one of the whole records.
    Text record(int32_t record_number) const;
    // What is wrong with a file that cannot be read, for a finding.
    std::string state_text() const;
};

struct DataSet {
    std::string directory;
    std::vector<FoundFile> files;  // in catalogue order
    // The drafts of a conversion cut short that are there, by DOS name.
    std::vector<std::string> drafts;

    const FoundFile* find(std::string_view dos_name) const;
    // The file of the role that a set of the release would use, if present.
    const FoundFile* find(FileRole role) const;
    // What the names there make of the set.
    SetVerdict verdict() const;
};

// Raises DirectoryError when the directory cannot be listed.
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
