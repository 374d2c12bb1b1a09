/*
 * Turns the raw records of a file into shown ones. RecordShower does this for both ways of
 * reading: for_each_record takes the images from the FoundFile, RecordStream reads them from disk
 * in blocks. Records are numbered from 1 and have to pass through a shower in order, because the
 * header's value decides which later ones count as entries. read_cell_names runs streams over the
 * item and publisher files to gather the names that a shower can join to status cells.
 */
#include "lura-data/records.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/release6.h"

namespace lura {

namespace {

// Where record n of a file with a header stands: the header, an entry the
// header describes, or a record after them.
Json place_after_header(const FoundFile& file, int32_t number, int16_t header_value) {
    if (number == 1) return {{"header", true}};
    bool reminders = file.layout->role == FileRole::reminders;
    // The record after the header is reminder 1 in a reminders file but entry 0 in the others. The
    // header's value is the highest index in use, not a count: with 3, records 2 to 5 are entries
    // 0 to 3, and record 6 lies beyond.
    int32_t index = reminders ? number - 1 : number - 2;
    if (index > header_value) return {{"beyond_header", true}};
    return {{reminders ? "reminder" : "entry", index}};
}

// Records read at a time from a file.
constexpr size_t block_bytes = 65536;

}  // namespace

const std::vector<FieldSpec>* RecordShower::fields_of(int32_t number) {
    // Each settings record has fields of its own, as a header has; all other records share one
    // list, kept under 0 and taken from the layout of record 2.
    bool own =
        file_.layout->role == FileRole::settings || (file_.layout->has_header && number == 1);
    int key = own ? number : 0;
    auto found = specs_.find(key);
    if (found == specs_.end()) {
        found = specs_.emplace(key, file_.layout->record_fields(own ? number : 2)).first;
    }
    // A std::map does not move its elements when others are added, so the pointer stays good as
    // long as the shower lives. A ShownRecord must not be used for its fields after that.
    return &found->second;
}

Json RecordShower::joined_by(int row, int column) const {
    auto item = names_->item_of_row.find(row);
    const std::vector<std::string>& publishers = names_->publisher_of_column;
    return {{"item_title", item != names_->item_of_row.end() ? Json(item->second) : Json()},
            {"publisher_name", static_cast<size_t>(column) < publishers.size()
                                   ? Json(publishers[static_cast<size_t>(column)])
                                   : Json()}};
}

std::optional<ShownRecord> RecordShower::show(int32_t number, Text image) {
    if (file_.layout->has_header && number == 1) {
        // Kept for the places of the records that follow, and decoded before the image is moved
        // away below.
        header_value_ = HeaderRecord::decode(image).value;
    }
    ShownRecord record{number, Json::object(), Json::object(), fields_of(number), std::move(image)};
    switch (file_.layout->role) {
        case FileRole::status_matrix: {
            // Nothing here means a cell left out, not the end of the file; callers go on to the
            // next number.
            if (!all_cells_ && is_empty_cell(record.image)) return std::nullopt;
            // Cells lie row after row: record 1 is row 0, column 0, and record StatusCell::columns
            // + 1 is row 1, column 0.
            int row = (number - 1) / StatusCell::columns;
            int column = (number - 1) % StatusCell::columns;
            record.place = {{"row", row}, {"column", column}};
            if (names_) record.joined = joined_by(row, column);
            break;
        }
        case FileRole::publisher_details:
            record.place = {{"publisher_index", number - 1}};
            break;
        case FileRole::settings:
            break;
        default:
            record.place = place_after_header(file_, number, header_value_);
            break;
    }
    return record;
}

void for_each_record(const FoundFile& file, bool all_cells,
                     const std::function<void(const ShownRecord&)>& visit) {
    RecordShower shower(file, all_cells);
    for (int32_t number = 1; number <= file.record_count(); ++number) {
        if (std::optional<ShownRecord> record = shower.show(number, file.record(number))) {
            visit(*record);
        }
    }
}

std::vector<std::string> entry_keys(const DataFileLayout& layout) {
    switch (layout.role) {
        case FileRole::status_matrix:
            return {"row", "column", "item_title", "publisher_name"};
        case FileRole::publisher_details:
            return {"publisher_index"};
        case FileRole::settings:
            return {};
        case FileRole::reminders:
            return {"reminder"};
        default:
            return {"entry"};
    }
}

namespace {

// Null when no field has the name. The get calls in read_cell_names throw on null, so the names
// they ask for must be in the layout.
Json field_value(const ShownRecord& record, std::string_view name) {
    for (const FieldSpec& field : *record.fields) {
        if (field.name == name) return json_value(field, record.image);
    }
    return Json();
}

// Each entry of the set's file of the role, read from the file, while
// visit wants more.
void for_each_entry(Os& os, const DataSet& set, FileRole role,
                    const std::function<bool(const ShownRecord&)>& visit) {
    const FoundFile* file = set.find(role);
    if (!file || !file->is_readable()) return;
    try {
        RecordStream records(os, *file, false);
        while (std::optional<ShownRecord> record = records.next()) {
            // Only places with an "entry" reach visit: the header and the records beyond its value
            // are passed over.
            if (record->place.contains("entry") && !visit(*record)) return;
        }
    } catch (const ReadError&) {
        // What was read names what it can; the file's own dump reports it.
    }
}

}  // namespace

CellNames read_cell_names(Os& os, const DataSet& set) {
    CellNames names;
    for_each_entry(os, set, FileRole::items, [&](const ShownRecord& item) {
        // A row outside the matrix has no cells to join, so its item is left out.
        int row = field_value(item, "item_row").get<int>();
        if (row >= 0 && row < StatusCell::rows) {
            names.item_of_row.emplace(row, field_value(item, "item_title").get<std::string>());
        }
        return true;
    });
    for_each_entry(os, set, FileRole::publishers, [&](const ShownRecord& publisher) {
        // The position in the vector is the publisher's index, which holds because entries come in
        // order from 0 without gaps.
        names.publisher_of_column.push_back(
            field_value(publisher, "publisher_name").get<std::string>());
        return names.publisher_of_column.size() <
               static_cast<size_t>(PublisherRecord::publisher_count);
    });
    return names;
}

RecordStream::RecordStream(Os& os, const FoundFile& file, bool all_cells, const CellNames* names)
    : os_(os),
      file_(file),
      shower_(file, all_cells, names),
      fd_(os.open(file.path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0)) {
    // The destructor does not run when the constructor throws, and there is no descriptor to close
    // here.
    if (fd_ < 0) throw ReadError(std::strerror(errno));
}

RecordStream::~RecordStream() { os_.close(fd_); }

bool RecordStream::read_block() {
    size_t length = static_cast<size_t>(file_.record_length());
    // As many whole records as fit into block_bytes, but at least one: records of 100 bytes give
    // 655 to a block, 65500 bytes.
    block_.resize(std::max<size_t>(1, block_bytes / length) * length);
    size_t done = 0;
    // pread may give fewer bytes than asked for, so it is repeated until the block is full or the
    // file ends.
    while (done < block_.size()) {
        ssize_t n = os_.pread(fd_, block_.data() + done, block_.size() - done,
                              static_cast<off_t>(offset_ + static_cast<int64_t>(done)));
        if (n < 0) throw ReadError(std::strerror(errno));
        if (n == 0) break;  // the end, or the file shrank meanwhile
        done += static_cast<size_t>(n);
    }
    // A part of a record at the end is cut off: of 250 bytes with records of 100, 200 stay, and
    // offset_ moves on by 200.
    block_.resize(done - done % length);
    offset_ += static_cast<int64_t>(block_.size());
    used_ = 0;
    return !block_.empty();
}

std::optional<ShownRecord> RecordStream::next() {
    size_t length = static_cast<size_t>(file_.record_length());
    while (number_ < file_.record_count()) {
        if (used_ == block_.size() && !read_block()) return std::nullopt;
        Text image = block_.substr(used_, length);
        used_ += length;
        // The number rises for a cell left out as well, so it always tells the record's position
        // in the file.
        if (std::optional<ShownRecord> record = shower_.show(++number_, std::move(image))) {
            return record;
        }
    }
    return std::nullopt;
}

}  // namespace lura
