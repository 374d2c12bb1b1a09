// Which files make a data set of which release, and how each file's records
// are laid out: the catalogue that tools which read a whole data directory
// work from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/record_layout.h"

namespace lura {

enum class Release { release50, release51, release6 };
// "5.0", "5.1" or "6".
std::string_view release_name(Release release);

// What a file holds, whatever its release.
enum class FileRole { settings, items, publishers, publisher_details, status_matrix, reminders };

struct DataFileLayout {
    std::string_view name;  // the DOS name
    int record_length = 0;
    FileRole role = FileRole::items;
    // The releases whose data sets have the file; NAME.DAT belongs to none.
    Release first = Release::release50;
    Release last = Release::release6;
    bool has_header = false;  // record 1 counts the records that follow
    // The fields of record n (from 1) of the file.
    std::vector<FieldSpec> (*record_fields)(int record_number) = nullptr;

    bool belongs_to(Release release) const;
    bool is_data_file() const { return role != FileRole::settings; }
    // A header's value is the last index of entries 0 to N, so -1 is a file
    // of no entries; REMIND.DAT's counts its reminders, so there it is 0.
    int16_t header_value_of_no_entries() const;
    // The entries that a header value describes; below 0 for a broken header.
    int entries_described(int16_t header_value) const;
};

// NAME.DAT first, then the data files of releases 5.0, 5.1 and 6.
const std::vector<DataFileLayout>& data_file_layouts();
const DataFileLayout* data_file_layout(std::string_view dos_name);

}  // namespace lura
