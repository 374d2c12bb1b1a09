/*
 * Joins the item, publisher and status matrix files of a data set into one view held in memory.
 * writers_view first makes sure that the three files are there and readable, then decodes items
 * and publishers, and walks the matrix last, because a submission is found by an item's row and a
 * publisher's index and points at both. Those pointers lead into the view's own vectors, which
 * must not grow or be reordered afterwards. Counts that are too high, rows out of range and a
 * matrix cut short do not stop the reading.
 */
#include "lura-data/writers_view.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "formats/release5.h"
#include "formats/release6.h"
#include "lura-data/counted.h"
#include "lura-data/field_values.h"
#include "lura-data/tool.h"

namespace lura {

bool Submission::published() const { return status_value == published_status; }

std::string Submission::status_text() const {
    return published() ? "published" : "status " + std::to_string(status_value);
}

bool date_before(const CalendarDate& a, const CalendarDate& b) {
    // The tuples compare year first, then month, then day: 1989-12-31 comes before 1990-01-01
    // although its month and day are larger.
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

std::string shown_date(const std::optional<CalendarDate>& date) {
    return date ? iso_date(*date) : std::string();
}

namespace {

// Null tells read_items that the records of this release have no such field.
const FieldSpec* field_named(const std::vector<FieldSpec>& fields, std::string_view name) {
    for (const FieldSpec& field : fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

// Entries 0 to the last index that the file holds.
int entries_held(const FoundFile& file) {
    if (file.record_count() < 1) return 0;
    int described = file.layout->entries_described(HeaderRecord::decode(file.record(1)).value);
    // Record 1 is the header, so a file of 101 records holds at most 100 entries, even where its
    // header describes 120.
    return std::clamp(described, 0, file.record_count() - 1);
}

// The cell of the matrix, zero bytes past its end.
StatusCell cell_at(const FoundFile& matrix, int32_t record) {
    // Records count from 1, so the one numbered record_count is still in the file.
    if (record > matrix.record_count())
        return StatusCell::decode(Text(StatusCell::record_length, '\0'));
    return StatusCell::decode(matrix.record(record));
}

std::vector<WritersItem> read_items(const FoundFile& file, const FoundFile* matrix) {
    // The layout is looked up once, at record 2, and serves every entry in the loop.
    std::vector<FieldSpec> fields = file.layout->record_fields(2);
    const FieldSpec* title = field_named(fields, "item_title");
    const FieldSpec* item_date = field_named(fields, "item_date");
    const FieldSpec* second_date = field_named(fields, "second_item_date");
    const FieldSpec* row = field_named(fields, "item_row");
    std::vector<WritersItem> items;
    for (int entry = 0; entry < entries_held(file); ++entry) {
        Text image = file.record(entry_record_number(entry));
        WritersItem item;
        item.entry = entry;
        item.title = text_as_utf8(field_bytes(image, *title));
        item.item_row = decode_int16(field_bytes(image, *row));
        if (item_date) {
            item.item_date = unpacked_date(field_bytes(image, *item_date));
        } else if (matrix && item.item_row >= 0 && item.item_row < StatusCell::rows) {
            // Release 5.0 keeps the item's date only in its date cell.
            item.item_date =
                unpacked_date(cell_at(*matrix, date_cell_record(item.item_row)).cell_date);
        }
        if (second_date) item.second_item_date = unpacked_date(field_bytes(image, *second_date));
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<WritersPublisher> read_publishers(const FoundFile& file) {
    std::vector<WritersPublisher> publishers;
    // A longer file gives no publishers past publisher_count, which bounds the columns that
    // read_submissions asks for.
    int count = std::min(entries_held(file), static_cast<int>(PublisherRecord::publisher_count));
    for (int index = 0; index < count; ++index) {
        PublisherRecord record = PublisherRecord::decode(file.record(entry_record_number(index)));
        publishers.push_back({index, text_as_utf8(record.name)});
    }
    return publishers;
}

std::vector<Submission> read_submissions(const FoundFile& matrix,
                                         const std::vector<WritersItem>& items,
                                         const std::vector<WritersPublisher>& publishers) {
    // Two items on one row are an error that check reports; the first has it.
    std::map<int, const WritersItem*> item_of_row;
    for (const WritersItem& item : items) {
        // An item with a row outside the matrix stays in the view but gets no submissions.
        if (item.item_row >= 0 && item.item_row < StatusCell::rows) {
            item_of_row.emplace(item.item_row, &item);
        }
    }
    std::vector<Submission> submissions;
    // The map goes by ascending row, and publishers by index within it; the stable sort below
    // keeps this order for submissions with equal date and title.
    for (const auto& [row, item] : item_of_row) {
        for (const WritersPublisher& publisher : publishers) {
            int32_t record = status_cell_record(row, publisher.index);
            StatusCell cell = cell_at(matrix, record);
            if (cell.is_empty()) continue;
            submissions.push_back(
                {item, &publisher, cell.status_value, unpacked_date(cell.cell_date), record});
        }
    }
    std::stable_sort(submissions.begin(), submissions.end(),
                     [](const Submission& a, const Submission& b) {
                         // Dated submissions go first. Between two dated ones the date decides, so
                         // 1990-03-01 with title B precedes 1990-03-02 with title A; equal dates,
                         // or none on both sides, fall through to the title.
                         if (a.date.has_value() != b.date.has_value()) return a.date.has_value();
                         if (a.date && date_before(*a.date, *b.date)) return true;
                         if (a.date && date_before(*b.date, *a.date)) return false;
                         return a.item->title < b.item->title;
                     });
    return submissions;
}

// "POEM6.DAT, POEMS.DAT or POEM.DAT": the files of the role, the newest
// release's first.
std::string names_of_role(FileRole role) {
    std::vector<std::string> names;
    const std::vector<DataFileLayout>& layouts = data_file_layouts();
    // Walking backwards puts the newest first only while data_file_layouts lists the releases from
    // oldest to newest.
    for (auto layout = layouts.rbegin(); layout != layouts.rend(); ++layout) {
        if (layout->role == role) names.emplace_back(layout->name);
    }
    return listed(names, "or");
}

// The file of the role, or why it cannot be used.
const FoundFile* needed(const DataSet& set, FileRole role, std::string& problem) {
    // The problem is written only on failure, so the caller can return at the first null with the
    // reason in place.
    const FoundFile* file = set.find(role);
    if (!file) {
        problem = "no " + names_of_role(role) + " in " + set.directory;
        return nullptr;
    }
    if (!file->is_readable()) {
        problem = std::string(file->name()) + " " + file->state_text();
        return nullptr;
    }
    return file;
}

}  // namespace

WritersViewOrProblem writers_view(const DataSet& set) {
    WritersViewOrProblem result;
    const FoundFile* items = needed(set, FileRole::items, result.problem);
    if (!items) return result;
    const FoundFile* publishers = needed(set, FileRole::publishers, result.problem);
    if (!publishers) return result;
    const FoundFile* matrix = needed(set, FileRole::status_matrix, result.problem);
    if (!matrix) return result;
    WritersView view;
    view.release = set.verdict.release;
    view.items = read_items(*items, matrix);
    view.publishers = read_publishers(*publishers);
    // This must be given the view's own vectors, filled already: pointers into local copies would
    // dangle on return.
    view.submissions = read_submissions(*matrix, view.items, view.publishers);
    // Moving a vector hands over its storage, so the submissions' pointers stay valid; a copy
    // would leave them pointing into the old view.
    result.view = std::move(view);
    return result;
}

std::optional<WritersView> read_writers_view_or_report(Tool& tool, const std::string& directory) {
    std::optional<DataSet> set = read_data_set_or_report(tool, directory);
    if (!set) return std::nullopt;
    WritersViewOrProblem view = writers_view(*set);
    if (!view.view) report_trouble(tool, view.problem);
    // After a problem this optional is empty, so the caller gets nothing. The data set ends here,
    // while the view keeps its own decoded values.
    return std::move(view.view);
}

}  // namespace lura
