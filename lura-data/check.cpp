// Every rule of the layouts that a file can break, one finding each: what
// check prints and what upgrade weighs before it converts.
#include "lura-data/check.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <type_traits>

#include "formats/conversions.h"
#include "formats/dates.h"
#include "formats/release5.h"
#include "formats/release6.h"
#include "formats/settings_file.h"
#include "lura-data/counted.h"
#include "lura-data/data_set.h"
#include "lura-data/field_values.h"

namespace lura {

namespace {

// Item records read from a file at a time: fewer than a hundred kilobytes,
// which stay in the processor's cache while they are checked.
constexpr size_t records_per_piece = 1024;

// A date field as the user can read it.
std::string date_shown(std::string_view field);

// The fields of an item that the rules read, viewed in its image without
// decoding or copying anything: record after record of a long item file.
struct ItemFields {
    int16_t row = 0;
    bool dated = false;  // release 5.1 on
    std::string_view item_date;
    std::string_view second_item_date;
};

// Where they lie in the image of an item of a release.
struct ItemPlaces {
    FieldPlace row;
    bool dated = false;
    FieldPlace item_date;
    FieldPlace second_item_date;
};

// What the rules of items carry from one item of a file to the next.
struct ItemScan {
    std::array<int32_t, StatusCell::rows> record_of_row{};
    bool release6 = false;
    const FoundFile* matrix = nullptr;  // STAT.DAT, if there
};

class Checker {
  public:
    // `os`: what reads an item file the set left on disk, if one.
    Checker(const DataSet& set, bool every_one, Os* os)
        : set_(set), every_one_(every_one), os_(os) {}

    Findings check();

  private:
    void wrong(const FoundFile& file, int32_t record, std::string text) {
        add(file, record, false, std::move(text));
    }
    void note(const FoundFile& file, int32_t record, std::string text) {
        add(file, record, true, std::move(text));
    }
    // A finding of a rule that record after record may break: `text` makes
    // its text, only where it is listed.
    template <class MakeText>
    void wrong_of_rule(const FoundFile& file, int32_t record, std::string_view rule,
                       MakeText text) {
        if (!counted_in_run(file, record, false, rule)) return;
        findings_.listed.push_back(
            {std::string(file.name()), record, text(), false, std::string(rule)});
    }
    void add(const FoundFile& file, int32_t record, bool note, std::string text) {
        if (!counted_in_run(file, record, note, text)) return;
        findings_.listed.push_back({std::string(file.name()), record, std::move(text), note, {}});
    }
    // Counts the finding in its run; whether it is listed. Inline: record
    // after record of a long file may break one rule.
    bool counted_in_run(const FoundFile& file, int32_t record, bool note, std::string_view rule) {
        if (every_one_ || record <= 0) return true;
        if (!last_run_ || &file != last_file_ || note != last_note_ || rule != last_rule_) {
            find_run(file, record, note, rule);
        }
        ++last_run_->count;
        last_run_->last = record;
        return last_run_->count < shortest_summarised_run;
    }
    // The run of the rule, begun at the record if there is none yet.
    void find_run(const FoundFile& file, int32_t record, bool note, std::string_view rule);

    void check_length(const FoundFile& file);
    bool check_header(const FoundFile& file);
    void check_items(const FoundFile& file);
    ItemScan item_scan(const FoundFile& file) const;
    void check_item(const FoundFile& file, int32_t record, const ItemFields& item, ItemScan& scan);
    void read_item_file_in_order();
    // The row of entry n (from 0) of an item file.
    int16_t item_row(const FoundFile& items, const ItemPlaces& places, int32_t entry) const;
    // The set's file, or the item file as read in order.
    const FoundFile* as_checked(const FoundFile* file) const {
        return file && file == streamed_from_ ? &streamed_ : file;
    }
    const FoundFile* find(FileRole role) const { return as_checked(set_.find(role)); }
    const FoundFile* find(std::string_view name) const { return as_checked(set_.find(name)); }
    // `matrix`: STAT.DAT, if there.
    void check_item_date(const FoundFile& file, const FoundFile* matrix, int32_t record,
                         int16_t item_row, std::string_view item_date);
    // `rule`: the field's name, then " is neither NONE nor a valid packed date".
    void check_date_field(const FoundFile& file, int32_t record, std::string_view rule,
                          std::string_view field) {
        // Most fields of a long file: NONE, known without a call.
        if (is_no_date(field) || is_valid_date_field(field)) return;
        wrong_of_rule(file, record, rule,
                      [&] { return std::string(rule) + " (" + date_shown(field) + ")"; });
    }
    void check_publishers(const FoundFile& file);
    void check_details(const FoundFile& file);
    void check_status_matrix(const FoundFile& file);
    void check_summary_marks(const FoundFile& file);
    void check_release50_matrix(const FoundFile& file);
    void check_rows_above_last_index(const FoundFile& file);
    void check_settings(const FoundFile& file);
    void check_front_screen(const FoundFile& file, const Text& image);
    void spaces_expected(const FoundFile& file, int32_t record, const char* where,
                         const Text& bytes);
    void check_reminders(const FoundFile& file);
    void check_releases_together();

    // Entries that a header describes and the file holds.
    int32_t entries_present(const FoundFile& file) const;
    std::optional<int16_t> last_index(FileRole role) const;

    const DataSet& set_;
    bool every_one_;
    Os* os_;
    Findings findings_;
    // The item file the set left on disk, as read in order: its header for
    // bytes, the rows of its entries, and the findings of its items, listed
    // at its turn.
    const FoundFile* streamed_from_ = nullptr;
    FoundFile streamed_;
    std::vector<int16_t> streamed_rows_;
    std::vector<Finding> streamed_findings_;
    // The run counted last, found again without a search or a comparison of
    // the file's name: record after record breaks the same rule.
    RuleRun* last_run_ = nullptr;
    const FoundFile* last_file_ = nullptr;
    bool last_note_ = false;
    std::string_view last_rule_;  // the run's key's own
};

void Checker::find_run(const FoundFile& file, int32_t record, bool note, std::string_view rule) {
    auto& runs = findings_.runs;
    auto found = runs.find(RuleKeyView(file.name(), note, rule));
    if (found == runs.end()) {
        found = runs.emplace(RuleKey(file.name(), note, rule), RuleRun{record, record, 0}).first;
    }
    last_run_ = &found->second;
    last_file_ = &file;
    last_note_ = note;
    last_rule_ = std::get<2>(found->first);
}

std::string shown_text(const Text& field) { return "\"" + text_as_utf8(field) + "\""; }

std::string date_shown(std::string_view field) {
    if (field == no_date) return "NONE";
    if (auto date = unpacked_date(field)) return iso_date(*date);
    return "bytes " + hex_bytes(Text(field));
}

std::string cell_name(int32_t record) {
    int32_t index = record - 1;
    return "row " + std::to_string(index / StatusCell::columns) + ", column " +
           std::to_string(index % StatusCell::columns);
}

Findings Checker::check() {
    read_item_file_in_order();
    for (const FoundFile& set_file : set_.files) {
        const FoundFile& file = *as_checked(&set_file);
        if (!file.is_readable()) {
            wrong(file, 0, file.state_text());
            continue;
        }
        check_length(file);
        switch (file.layout->role) {
            case FileRole::settings:
                check_settings(file);
                break;
            case FileRole::items:
                if (check_header(file)) check_items(file);
                break;
            case FileRole::publishers:
                if (check_header(file)) check_publishers(file);
                break;
            case FileRole::reminders:
                if (check_header(file)) check_reminders(file);
                break;
            case FileRole::publisher_details:
                check_details(file);
                break;
            case FileRole::status_matrix:
                check_status_matrix(file);
                break;
        }
    }
    check_releases_together();
    return std::move(findings_);
}

// No upgrade leaves a file of release 5.0 beside a set of release 6.
void Checker::check_releases_together() {
    bool release6 = std::any_of(set_.files.begin(), set_.files.end(), [](const FoundFile& file) {
        return file.layout->is_data_file() && file.layout->first == Release::release6;
    });
    if (!release6) return;
    for (const FoundFile& file : set_.files) {
        if (file.layout->is_data_file() && file.layout->last == Release::release50) {
            wrong(file, 0, release50_beside_release6);
        }
    }
}

void Checker::check_length(const FoundFile& file) {
    int64_t rest = file.size % file.record_length();
    if (rest == 0) return;
    wrong(file, file.record_count() + 1,
          "cut short: " + std::to_string(rest) + " of " + std::to_string(file.record_length()) +
              " bytes (the file's length, " + std::to_string(file.size) +
              ", is not a whole number of records)");
}

// Whether the entries the header describes are all there.
bool Checker::check_header(const FoundFile& file) {
    if (file.record_count() < 1) {
        wrong(file, 0, "empty: there is no header record");
        return false;
    }
    int16_t value = HeaderRecord::decode(file.record(1)).value;
    bool reminders = file.layout->role == FileRole::reminders;
    std::string what = reminders ? "reminder count " : "last index ";
    int entries = file.layout->entries_described(value);
    if (entries < 0) {
        wrong(file, 1,
              what + std::to_string(value) + " is below " +
                  std::to_string(file.layout->header_value_of_no_entries()));
        return false;
    }
    int32_t last_record = entries + 1;
    if (last_record > file.record_count()) {
        wrong(file, 1,
              what + std::to_string(value) + " describes records 2 to " +
                  std::to_string(last_record) + ", but the file has " +
                  counted(file.record_count(), "record"));
    }
    return true;
}

int32_t Checker::entries_present(const FoundFile& file) const {
    int32_t described = file.layout->entries_described(HeaderRecord::decode(file.record(1)).value);
    return std::min(described, file.record_count() - 1);
}

std::optional<int16_t> Checker::last_index(FileRole role) const {
    const FoundFile* file = find(role);
    if (!file || !file->is_readable() || file->record_count() < 1) return std::nullopt;
    return HeaderRecord::decode(file->record(1)).value;
}

// Record n (from 1) of a file held whole, one of its whole records.
inline std::string_view record_image(const FoundFile& file, int32_t record) {
    auto length = static_cast<size_t>(file.record_length());
    return {file.bytes.data() + static_cast<size_t>(record - 1) * length, length};
}

// A field of a whole record's image, which holds every field.
inline std::string_view whole_record_field(std::string_view image, FieldPlace place) {
    return {image.data() + place.offset, static_cast<size_t>(place.width)};
}

template <class Record>
constexpr ItemPlaces item_places_of() {
    ItemPlaces places{field_place(Record::fields, "item_row"), false, {}, {}};
    if constexpr (!std::is_same_v<Record, ItemRecord50>) {
        places.dated = true;
        places.item_date = field_place(Record::fields, "item_date");
        places.second_item_date = field_place(Record::fields, "second_item_date");
    }
    return places;
}

ItemPlaces item_places(const FoundFile& file) {
    if (file.layout->name == ItemRecord50::file_name) return item_places_of<ItemRecord50>();
    if (file.layout->name == ItemRecord51::file_name) return item_places_of<ItemRecord51>();
    return item_places_of<ItemRecord>();
}

// Inline, as the helpers of images above: it is called for record after
// record of a long file.
inline ItemFields item_fields(std::string_view image, const ItemPlaces& places) {
    ItemFields item;
    item.row = decode_int16(whole_record_field(image, places.row));
    item.dated = places.dated;
    if (places.dated) {
        item.item_date = whole_record_field(image, places.item_date);
        item.second_item_date = whole_record_field(image, places.second_item_date);
    }
    return item;
}

// Whether record n (from 1) is one of the file's whole records, without the
// division of counting them: asked of cell after cell.
inline bool holds_record(const FoundFile& file, int32_t record) {
    return static_cast<int64_t>(record) * file.record_length() <= file.size;
}

void Checker::check_items(const FoundFile& file) {
    if (&file == &streamed_) {
        // Checked as it was read.
        for (Finding& finding : streamed_findings_) findings_.listed.push_back(std::move(finding));
        return;
    }
    ItemScan scan = item_scan(file);
    ItemPlaces places = item_places(file);
    int32_t entries = entries_present(file);
    for (int32_t entry = 0; entry < entries; ++entry) {
        int32_t record = entry_record_number(entry);
        check_item(file, record, item_fields(record_image(file, record), places), scan);
    }
}

ItemScan Checker::item_scan(const FoundFile& file) const {
    ItemScan scan;
    scan.release6 = file.layout->name == ItemRecord::file_name;
    scan.matrix = find(StatusCell::file_name);
    return scan;
}

void Checker::check_item(const FoundFile& file, int32_t record, const ItemFields& item,
                         ItemScan& scan) {
    int16_t row = item.row;
    if (item.dated) {
        check_date_field(file, record, "item date is neither NONE nor a valid packed date",
                         item.item_date);
        check_date_field(file, record, "second item date is neither NONE nor a valid packed date",
                         item.second_item_date);
    }
    if (scan.release6) check_item_date(file, scan.matrix, record, row, item.item_date);
    if (row < 0 || row >= StatusCell::rows) {
        wrong_of_rule(file, record, "item row is outside 0 to 200",
                      [&] { return "item row " + std::to_string(row) + " is outside 0 to 200"; });
    } else if (row == StatusCell::summary_row) {
        wrong(file, record, "item row 198 is the summary row of the status matrix");
    } else if (int32_t& first = scan.record_of_row[static_cast<size_t>(row)]; first != 0) {
        wrong_of_rule(file, record, "item row is also the row of an earlier record", [&] {
            return "item row " + std::to_string(row) + " is also the row of record " +
                   std::to_string(first);
        });
    } else {
        first = record;
    }
}

// The item file the set left on disk, read once in order, a piece at a time
// into the same memory, before any rule: its items are checked as they come,
// and what the rules of other files read of it is kept. A file that cannot be
// read is as it would be if read whole: unreadable, with no finding but that.
void Checker::read_item_file_in_order() {
    const FoundFile* file = set_.find(FileRole::items);
    if (!os_ || !file || !file->on_disk || !file->is_readable()) return;
    streamed_from_ = file;
    streamed_ = *file;
    streamed_.on_disk = false;
    int fd = os_->open(file->path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        streamed_.state = FoundFile::State::unreadable;
        streamed_.problem = std::strerror(errno);
        return;
    }
    auto length = static_cast<size_t>(file->record_length());
    std::string piece(records_per_piece * length, '\0');
    std::swap(findings_.listed, streamed_findings_);
    ItemScan scan = item_scan(streamed_);
    ItemPlaces places = item_places(streamed_);
    int32_t described = 0;
    int64_t done = 0;
    int error = 0;
    bool ended = false;
    while (!ended && !error) {
        size_t filled = 0;
        size_t wanted = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(piece.size()), file->size - done));
        while (filled < wanted) {
            ssize_t n = os_->pread(fd, piece.data() + filled, wanted - filled,
                                   static_cast<off_t>(done + static_cast<int64_t>(filled)));
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0) break;  // the file shrank meanwhile
            filled += static_cast<size_t>(n);
        }
        ended = filled < piece.size();
        auto first = static_cast<int32_t>(done / static_cast<int64_t>(length)) + 1;
        for (size_t at = 0; !error && at + length <= filled; at += length) {
            int32_t record = first + static_cast<int32_t>(at / length);
            std::string_view image(piece.data() + at, length);
            if (record == 1) {
                streamed_.bytes = Text(image);
                described = file->layout->entries_described(HeaderRecord::decode(image).value);
            } else if (record - 2 < described) {
                ItemFields item = item_fields(image, places);
                streamed_rows_.push_back(item.row);
                check_item(streamed_, record, item, scan);
            }
        }
        done += static_cast<int64_t>(filled);
    }
    os_->close(fd);
    std::swap(findings_.listed, streamed_findings_);
    streamed_.size = done;
    if (error) {
        streamed_.state = FoundFile::State::unreadable;
        streamed_.problem = std::strerror(error);
        streamed_findings_.clear();
        streamed_rows_.clear();
        // Only its items have been counted yet.
        findings_.runs.clear();
        last_run_ = nullptr;
    }
}

int16_t Checker::item_row(const FoundFile& items, const ItemPlaces& places, int32_t entry) const {
    if (&items == &streamed_) return streamed_rows_[static_cast<size_t>(entry)];
    return item_fields(record_image(items, entry_record_number(entry)), places).row;
}

// Release 6 keeps each item's date twice: in the item and in its date cell.
void Checker::check_item_date(const FoundFile& file, const FoundFile* matrix, int32_t record,
                              int16_t item_row, std::string_view item_date) {
    if (!matrix || !matrix->is_readable()) return;
    if (item_row < 0 || item_row >= StatusCell::rows) return;
    int32_t cell_record = date_cell_record(item_row);
    if (!holds_record(*matrix, cell_record)) return;
    constexpr FieldPlace cell_date_place = field_place(StatusCell::fields, "cell_date");
    std::string_view cell_date =
        whole_record_field(record_image(*matrix, cell_record), cell_date_place);
    if (same_date_field(cell_date, item_date)) return;
    wrong_of_rule(file, record, "item date differs from the date cell of its row", [&] {
        return "item date " + date_shown(item_date) + " differs from the date cell of row " +
               std::to_string(item_row) + " (STAT.DAT record " + std::to_string(cell_record) +
               ": " + date_shown(cell_date) + ")";
    });
}

void Checker::check_reminders(const FoundFile& file) {
    int32_t reminders = entries_present(file);
    for (int32_t reminder = 1; reminder <= reminders; ++reminder) {
        int32_t record = reminder + 1;
        Text date = ReminderRecord::decode(file.record(record)).date;
        if (reminder_calendar_date(date)) continue;
        wrong_of_rule(file, record, "reminder date is not a date of the form YYYYMM-DD", [&] {
            return "reminder date " + shown_text(date) + " is not a date of the form YYYYMM-DD";
        });
    }
}

void Checker::check_publishers(const FoundFile& file) {
    int32_t publishers = HeaderRecord::decode(file.record(1)).value + 1;
    if (publishers > PublisherRecord::publisher_count) {
        wrong(file, 1,
              counted(publishers, "publisher") + ", more than " +
                  std::to_string(PublisherRecord::publisher_count));
    }
}

void Checker::check_details(const FoundFile& file) {
    if (file.record_count() > publisher_slot_count) {
        wrong(file, 0,
              std::to_string(file.record_count()) + " records, more than the " +
                  std::to_string(publisher_slot_count) + " publisher slots");
    }
    std::optional<int16_t> last_publisher = last_index(FileRole::publishers);
    if (!last_publisher) return;
    int32_t publishers = *last_publisher + 1;
    if (file.record_count() >= publishers) return;
    int32_t records = file.record_count();
    wrong(file, 0,
          counted(records, "record") + " for the " + counted(publishers, "publisher") +
              " of PUB.DAT");
}

// A record file leaves zero bytes in the records it skips when it writes
// past its end, as every conversion does for the summary row: such a cell
// was never written and is empty, not wrong. A summary mark is added to
// such a cell without giving it a date.
bool never_written(std::string_view bytes) {
    return bytes.find_first_not_of('\0') == std::string_view::npos;
}

bool date_never_written(int32_t record, const StatusCell& cell) {
    bool summary_row = (record - 1) / StatusCell::columns == StatusCell::summary_row;
    return cell.is_empty() || (summary_row && never_written(cell.cell_date));
}

void Checker::check_status_matrix(const FoundFile& file) {
    int32_t records = file.record_count();
    constexpr FieldPlace cell_date_place = field_place(StatusCell::fields, "cell_date");
    for (int32_t record = 1; record <= records; ++record) {
        std::string_view image = record_image(file, record);
        // Most cells of a matrix: empty, or of a valid field either way.
        if (is_no_date(whole_record_field(image, cell_date_place))) continue;
        StatusCell cell = StatusCell::decode(image);
        if (date_never_written(record, cell)) continue;
        const Text& cell_date = cell.cell_date;
        if (is_valid_date_field(cell_date)) continue;
        wrong_of_rule(file, record, "cell date is neither NONE nor a valid packed date", [&] {
            return "cell date of " + cell_name(record) +
                   " is neither NONE nor a valid packed date (" + date_shown(cell_date) + ")";
        });
    }
    if (file.layout->name == StatusCell::file_name) check_summary_marks(file);
    if (file.layout->name == release50_status_file_name) check_release50_matrix(file);
    check_rows_above_last_index(file);
}

// What the upgrade takes from a release-5.0 matrix: each item's date from
// its date cell, and a mark added to the summary cell of each column with a
// 6. A cell that cannot give them would become an item date or a summary
// value that check rejects. A short matrix whose items' date cells are all
// in it upgrades well: the upgrade lengthens it.
void Checker::check_release50_matrix(const FoundFile& file) {
    constexpr FieldPlace cell_date_place = field_place(StatusCell::fields, "cell_date");
    const FoundFile* items = find(ItemRecord50::file_name);
    if (items && items->is_readable() && items->record_count() >= 1) {
        ItemPlaces places = item_places(*items);
        int32_t entries = entries_present(*items);
        for (int32_t entry = 0; entry < entries; ++entry) {
            int32_t item_record = entry_record_number(entry);
            int16_t row = item_row(*items, places, entry);
            if (row < 0 || row >= StatusCell::rows) continue;
            int32_t record = date_cell_record(row);
            if (!holds_record(file, record)) {
                wrong_of_rule(*items, item_record,
                              "the date cell of an item row lies past the end of STATUS.DAT", [&] {
                                  return "the date cell of item row " + std::to_string(row) +
                                         " (STATUS.DAT record " + std::to_string(record) +
                                         ") lies past the end of STATUS.DAT";
                              });
            } else if (never_written(field_bytes(record_image(file, record), cell_date_place))) {
                wrong_of_rule(file, record,
                              "the date cell of an item row holds zero bytes, which the upgrade "
                              "would make the item's date",
                              [&] {
                                  return "the date cell of item row " + std::to_string(row) +
                                         " holds zero bytes, which the upgrade would make the "
                                         "item's date";
                              });
            }
        }
    }
    std::optional<int16_t> last_item = last_index(FileRole::items);
    std::optional<int16_t> last_publisher = last_index(FileRole::publishers);
    if (!last_item || !last_publisher) return;
    for (int column : columns_past_mark(file.bytes, *last_item, *last_publisher)) {
        wrong(
            file, summary_cell_record(column),
            "the summary cell of column " + std::to_string(column) + " holds " +
                std::to_string(matrix_cell(file.bytes, summary_cell_record(column)).status_value) +
                ", which the mark of 10 would take past 32767");
    }
}

// The summary marks count the 6s of rows 0 to the last item index; an item
// whose row lies above it, as rows left free by deleted items let it, is
// published without any mark counting it.
void Checker::check_rows_above_last_index(const FoundFile& file) {
    const FoundFile* items = find(FileRole::items);
    std::optional<int16_t> last_item = last_index(FileRole::items);
    std::optional<int16_t> last_publisher = last_index(FileRole::publishers);
    if (!items || !last_item || !last_publisher) return;
    // No row of the matrix lies above a last index of 200 or more.
    if (*last_item >= StatusCell::rows - 1) return;
    int last_column = std::min<int>(*last_publisher, PublisherRecord::publisher_count - 1);
    ItemPlaces places = item_places(*items);
    int32_t entries = entries_present(*items);
    for (int32_t entry = 0; entry < entries; ++entry) {
        int32_t item_record = entry_record_number(entry);
        int16_t row = item_row(*items, places, entry);
        if (row <= *last_item || row >= StatusCell::rows || row == StatusCell::summary_row) {
            continue;
        }
        for (int column = 0; column <= last_column; ++column) {
            int32_t record = status_cell_record(row, column);
            if (record > file.record_count()) break;
            if (!is_published(StatusCell::decode(file.record(record)))) continue;
            note(file, record,
                 "a 6 in " + cell_name(record) + ", the row of " + std::string(items->name()) +
                     " record " + std::to_string(item_record) + ", above the last item index " +
                     std::to_string(*last_item) + ": no summary mark counts it");
        }
    }
}

// From release 5.1 on, the summary cell of a publisher's column holds a
// mark (10 more) when an item row 0 to N holds a 6 in the column. The main
// program may change the marks, so a mark that disagrees is only a note.
void Checker::check_summary_marks(const FoundFile& file) {
    std::optional<int16_t> last_item = last_index(FileRole::items);
    std::optional<int16_t> last_publisher = last_index(FileRole::publishers);
    if (!last_item || !last_publisher) return;
    auto cell = [&](int row, int column) -> std::optional<StatusCell> {
        int32_t record = status_cell_record(row, column);
        if (record > file.record_count()) return std::nullopt;
        return StatusCell::decode(file.record(record));
    };
    // Read in the cell's image, not decoded: the scan reads every cell of a
    // column that holds no 6.
    constexpr FieldPlace status_value_place = field_place(StatusCell::fields, "status_value");
    auto holds_6 = [&](int row, int column) {
        int32_t record = status_cell_record(row, column);
        return holds_record(file, record) &&
               field_integer(record_image(file, record), status_value_place) == published_status;
    };
    int last_column = std::min<int>(*last_publisher, PublisherRecord::publisher_count - 1);
    int last_row = std::min<int>(*last_item, StatusCell::rows - 1);
    for (int column = 0; column <= last_column; ++column) {
        bool published = false;
        for (int row = 0; row <= last_row && !published; ++row) published = holds_6(row, column);
        std::optional<StatusCell> summary = cell(StatusCell::summary_row, column);
        if (!summary) continue;
        bool marked = holds_summary_mark(summary->status_value);
        if (published == marked) continue;
        note(file, summary_cell_record(column),
             "the summary cell of column " + std::to_string(column) + " holds " +
                 std::to_string(summary->status_value) +
                 (published ? ", no mark, though one of rows 0 to " + std::to_string(last_row) +
                                  " (to the last item index) holds a 6 in the column"
                            : ", a mark, though none of rows 0 to " + std::to_string(last_row) +
                                  " (to the last item index) holds a 6 in the column"));
    }
}

void Checker::check_settings(const FoundFile& file) {
    if (file.record_count() >= SettingsRecord::record_number) {
        int32_t at = SettingsRecord::record_number;
        SettingsRecord settings = SettingsRecord::decode(file.record(at));
        auto one_of = [&](const Text& field, const char* what, const std::string& values) {
            if (field.size() != 1 || values.find(field[0]) == std::string::npos) {
                wrong(file, at,
                      std::string(what) + " " + shown_text(field) + " is not one of " + values);
            }
        };
        one_of(settings.computer_configuration_code, "computer configuration code", "ABCD");
        one_of(settings.item_name_code, "item name code", "PSM");
        one_of(settings.printer_feature_code, "printer feature code", "ABCD");
        one_of(settings.category_deletion_flag, "category deletion flag", "YN");
        if (settings.category_count != "  ") {
            int16_t count = decode_int16(settings.category_count);
            if (count < 0 || count > SettingsFile::category_slots) {
                wrong(file, at, "category count " + std::to_string(count) + " is outside 0 to 7");
            }
        }
        if (settings.slot_deletion_marks.find_first_not_of("01") != std::string::npos) {
            wrong(file, at,
                  "slot deletion marks " + shown_text(settings.slot_deletion_marks) +
                      " are not each 0 or 1");
        } else if (settings.category_deletion_flag == "N" &&
                   settings.slot_deletion_marks.find('1') != Text::npos) {
            wrong(file, at,
                  "category deletion flag N, though the slot deletion marks " +
                      shown_text(settings.slot_deletion_marks) + " mark a deleted category");
        }
    }
    if (file.record_count() >= FrontScreenNameRecord::record_number) {
        check_front_screen(file, file.record(FrontScreenNameRecord::record_number));
    }
    if (file.record_count() >= CityStateZipRecord::record_number) {
        int32_t at = CityStateZipRecord::record_number;
        Text state = CityStateZipRecord::decode(file.record(at)).state;
        if (state.find_first_of("abcdefghijklmnopqrstuvwxyz") != Text::npos) {
            wrong(file, at,
                  "state " + shown_text(state) + " is in lower case, which LURAI never stores");
        }
    }
    if (file.record_count() >= SignatureRecord::record_number) {
        // At most 30 characters are ever typed.
        int32_t at = SignatureRecord::record_number;
        spaces_expected(file, at, "bytes 31 to 40",
                        SignatureRecord::decode(file.record(at)).signature.substr(30));
    }
    if (file.record_count() >= CategoryRecord::record_number) {
        int32_t at = CategoryRecord::record_number;
        spaces_expected(file, at, "bytes 36 to 40", CategoryRecord::decode(file.record(at)).spare);
    }
}

// Bytes that LURAI always writes as spaces.
void Checker::spaces_expected(const FoundFile& file, int32_t record, const char* where,
                              const Text& bytes) {
    if (bytes.find_first_not_of(' ') == Text::npos) return;
    wrong(file, record,
          std::string(where) + " hold " + shown_text(bytes) + " (" + hex_bytes(bytes) +
              "), where LURAI writes spaces");
}

// The stored name cannot tell the spaces typed after it, so any column that
// a typed length from the name's own to the whole field gives is right.
void Checker::check_front_screen(const FoundFile& file, const Text& image) {
    int32_t at = FrontScreenNameRecord::record_number;
    FrontScreenNameRecord front = FrontScreenNameRecord::decode(image);
    Text name = trim_right(front.front_screen_name);
    if (name.empty()) {
        wrong(file, at, "the front-screen name is blank; LURAI stores \"Welcome\" for none");
        return;
    }
    int widest = front_screen_column_of(name);
    int narrowest = front_screen_column_of(front.front_screen_name);
    if (front.front_screen_column < narrowest || front.front_screen_column > widest) {
        wrong(file, at,
              "front-screen column " + std::to_string(front.front_screen_column) +
                  " does not match the name " + shown_text(front.front_screen_name) +
                  ", which gives " +
                  (narrowest == widest
                       ? std::to_string(widest)
                       : std::to_string(narrowest) + " to " + std::to_string(widest)));
    }
    spaces_expected(file, at, "bytes 33 to 40", front.spare);
}

}  // namespace

Findings check_data_set(const DataSet& set, bool every_one) {
    return Checker(set, every_one, nullptr).check();
}

Findings check_data_set(Os& os, const DataSet& set, bool every_one) {
    return Checker(set, every_one, &os).check();
}

const RuleRun* Findings::run_of(const Finding& finding) const {
    if (finding.record <= 0) return nullptr;
    auto run = runs.find(
        RuleKeyView(finding.file, finding.note,
                    std::string_view(finding.rule.empty() ? finding.text : finding.rule)));
    return run == runs.end() ? nullptr : &run->second;
}

std::string finding_line(const Finding& finding) {
    std::string line = finding.file;
    if (finding.record > 0) line += " record " + std::to_string(finding.record);
    return line + ": " + (finding.note ? "note: " : "") + finding.text;
}

}  // namespace lura
