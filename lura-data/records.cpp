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
    int32_t index = reminders ? number - 1 : number - 2;
    if (index > header_value) return {{"beyond_header", true}};
    return {{reminders ? "reminder" : "entry", index}};
}

// Records read at a time from a file.
constexpr size_t block_bytes = 65536;

}  // namespace

const std::vector<FieldSpec>* RecordShower::fields_of(int32_t number) {
    bool own =
        file_.layout->role == FileRole::settings || (file_.layout->has_header && number == 1);
    int key = own ? number : 0;
    auto found = specs_.find(key);
    if (found == specs_.end()) {
        found = specs_.emplace(key, file_.layout->record_fields(own ? number : 2)).first;
    }
    return &found->second;
}

std::optional<ShownRecord> RecordShower::show(int32_t number, Text image) {
    if (file_.layout->has_header && number == 1) {
        header_value_ = HeaderRecord::decode(image).value;
    }
    ShownRecord record{number, Json::object(), fields_of(number), std::move(image)};
    switch (file_.layout->role) {
        case FileRole::status_matrix:
            if (!all_cells_ && is_empty_cell(record.image)) return std::nullopt;
            record.place = {{"row", (number - 1) / StatusCell::columns},
                            {"column", (number - 1) % StatusCell::columns}};
            break;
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

RecordStream::RecordStream(Os& os, const FoundFile& file, bool all_cells)
    : os_(os),
      file_(file),
      shower_(file, all_cells),
      fd_(os.open(file.path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0)) {
    if (fd_ < 0) throw ReadError(std::strerror(errno));
}

RecordStream::~RecordStream() { os_.close(fd_); }

bool RecordStream::read_block() {
    size_t length = static_cast<size_t>(file_.record_length());
    block_.resize(std::max<size_t>(1, block_bytes / length) * length);
    size_t done = 0;
    while (done < block_.size()) {
        ssize_t n = os_.pread(fd_, block_.data() + done, block_.size() - done,
                              static_cast<off_t>(offset_ + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ReadError(std::strerror(errno));
        if (n == 0) break;  // the end, or the file shrank meanwhile
        done += static_cast<size_t>(n);
    }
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
        if (std::optional<ShownRecord> record = shower_.show(++number_, std::move(image))) {
            return record;
        }
    }
    return std::nullopt;
}

}  // namespace lura
