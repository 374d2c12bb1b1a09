#include "formats/conversion_steps.h"

#include <algorithm>
#include <set>

#include "console/text/runtime_error.h"
#include "formats/conversions.h"

namespace lura {

namespace {

// Record n (from 1), zero bytes past the end of the file, as a record file
// reads it.
Text record_of(const Text& file, int record_length, int32_t n) {
    size_t start = static_cast<size_t>(n - 1) * static_cast<size_t>(record_length);
    Text record =
        start < file.size() ? file.substr(start, static_cast<size_t>(record_length)) : Text{};
    record.resize(static_cast<size_t>(record_length), '\0');
    return record;
}

// The same, without a copy where the file holds the record whole; `padded`
// keeps the copy where it does not. Inline: the loops over every record of
// a file take it in place.
inline std::string_view record_image(const Text& file, int record_length, int32_t n, Text& padded) {
    size_t length = static_cast<size_t>(record_length);
    size_t start = static_cast<size_t>(n - 1) * length;
    if (start + length <= file.size()) return {file.data() + start, length};
    padded = record_of(file, record_length, n);
    return padded;
}

int16_t last_index(const Text& file, int record_length) {
    return HeaderRecord::decode(record_of(file, record_length, 1)).value;
}

// The length of an item file after its header: the text is made that long
// at once, not record by record.
size_t items_size(int16_t last_item_index, int record_length) {
    return static_cast<size_t>(std::max(last_item_index + 1, 0)) *
           static_cast<size_t>(record_length);
}

int16_t last_publisher_index(const DataFiles& files) {
    return last_index(files.at(PublisherRecord::file_name), PublisherRecord::record_length);
}

}  // namespace

// POEMS.DAT: every item dated from its date cell.
Text release51_item_file(const DataFiles& files) {
    const Text& items = files.at(ItemRecord50::file_name);
    const Text& matrix = files.at(release50_status_file_name);
    Text header = record_of(items, ItemRecord50::record_length, 1);
    Text file = widened_header(header, ItemRecord51::record_length);
    int16_t last_item_index = HeaderRecord::decode(header).value;
    file.reserve(file.size() + items_size(last_item_index, ItemRecord51::record_length));
    for (int entry = 0; entry <= last_item_index; ++entry) {
        Text item = record_of(items, ItemRecord50::record_length, entry_record_number(entry));
        int32_t date_cell = date_cell_record(item_row_of(item));
        if (date_cell < 1) raise_error(ErrorCode::bad_record_number);
        append_converted_item(item, record_of(matrix, StatusCell::record_length, date_cell), file);
    }
    return file;
}

// PUBSAMP.DAT: all 162 publisher slots, whatever PUB.DAT holds.
Text release51_detail_file(const DataFiles& files) {
    const Text& details = files.at(PublisherDetailRecord50::file_name);
    Text file;
    for (int slot = 1; slot <= publisher_slot_count; ++slot) {
        append_converted_detail(record_of(details, PublisherDetailRecord50::record_length, slot),
                                file);
    }
    return file;
}

// STAT.DAT: STATUS.DAT with the summary marks of the publisher columns.
Text release51_status_matrix(const DataFiles& files) {
    return marked_status_matrix(
        files.at(release50_status_file_name),
        last_index(files.at(ItemRecord51::file_name), ItemRecord51::record_length),
        last_publisher_index(files));
}

// PUBAMP6.DAT: one record per publisher.
Text release6_detail_file(const DataFiles& files) {
    const Text& details = files.at(PublisherDetailRecord51::file_name);
    int publishers = last_publisher_index(files) + 1;
    Text file;
    for (int r = 1; r <= publishers; ++r) {
        append_release6_detail(record_of(details, PublisherDetailRecord51::record_length, r), file);
    }
    return file;
}

// POEM6.DAT.
Text release6_item_file(const DataFiles& files) {
    const Text& items = files.at(ItemRecord51::file_name);
    Text header = record_of(items, ItemRecord51::record_length, 1);
    Text file = widened_header(header, ItemRecord::record_length);
    int16_t last_item_index = HeaderRecord::decode(header).value;
    file.reserve(file.size() + items_size(last_item_index, ItemRecord::record_length));
    for (int r = 2; r <= last_item_index + 2; ++r) {
        append_release6_item(record_of(items, ItemRecord51::record_length, r), file);
    }
    return file;
}

namespace {

// A field of an item of release 5.0, or of its date cell, carried into the
// item of release 6 as the two conversions one after the other carry it:
// cut to the narrowest of its widths on the way.
struct StraightField {
    FieldPlace from;
    FieldPlace to;
};

constexpr StraightField straight_field(FieldPlace from, std::string_view name) {
    FieldPlace release51 = field_place(ItemRecord51::fields, name);
    FieldPlace release6 = field_place(ItemRecord::fields, name);
    return {{from.offset, std::min({from.width, release51.width, release6.width})}, release6};
}

constexpr StraightField straight_title =
    straight_field(field_place(ItemRecord50::fields, "item_title"), "item_title");
constexpr StraightField straight_row =
    straight_field(field_place(ItemRecord50::fields, "item_row"), "item_row");
constexpr StraightField straight_date =
    straight_field(field_place(StatusCell::fields, "cell_date"), "item_date");
// Release 5.1 puts NONE there, and release 6 carries it.
constexpr FieldPlace second_date_place = field_place(ItemRecord::fields, "second_item_date");
constexpr int second_date_width =
    std::min(field_place(ItemRecord51::fields, "second_item_date").width, second_date_place.width);
constexpr FieldPlace value_place = field_place(ItemRecord::fields, "item_value");

// The image of release 6, spaces where nothing is put, from the whole images
// of the item and its date cell.
void put_straight_item(std::string_view item, std::string_view date_cell, char* image) {
    carry_field(item, straight_title.from, image, straight_title.to);
    carry_field(date_cell, straight_date.from, image, straight_date.to);
    put_field_text(image, {second_date_place.offset, second_date_width}, no_date);
    put_int16(image + value_place.offset, 0);
    carry_field(item, straight_row.from, image, straight_row.to);
}

}  // namespace

Text release6_item_file_from_release50(const DataFiles& files) {
    const Text& items = files.at(ItemRecord50::file_name);
    const Text& matrix = files.at(release50_status_file_name);
    Text header = record_of(items, ItemRecord50::record_length, 1);
    Text file = widened_header(widened_header(header, ItemRecord51::record_length),
                               ItemRecord::record_length);
    int16_t last_item_index = HeaderRecord::decode(header).value;
    size_t start = file.size();
    // Spaces, each image then put in its place.
    file.resize(start + items_size(last_item_index, ItemRecord::record_length), ' ');
    Text padded_item;
    Text padded_cell;
    for (int entry = 0; entry <= last_item_index; ++entry) {
        std::string_view item = record_image(items, ItemRecord50::record_length,
                                             entry_record_number(entry), padded_item);
        int32_t date_cell = date_cell_record(item_row_of(item));
        if (date_cell < 1) raise_error(ErrorCode::bad_record_number);
        char* image = file.data() + start + static_cast<size_t>(entry) * ItemRecord::record_length;
        put_straight_item(
            item, record_image(matrix, StatusCell::record_length, date_cell, padded_cell), image);
    }
    return file;
}

// STAT.DAT: STATUS.DAT with the summary marks of the publisher columns.
Text release6_status_matrix(const DataFiles& files) {
    return marked_status_matrix(
        files.at(release50_status_file_name),
        last_index(files.at(ItemRecord::file_name), ItemRecord::record_length),
        last_publisher_index(files));
}

// PUBAMP6.DAT: one record per publisher; past the 162 slots of PUBAMP.DAT,
// the zero bytes that PUBSAMP.DAT would give there.
Text release6_detail_file_from_release50(const DataFiles& files) {
    const Text& details = files.at(PublisherDetailRecord50::file_name);
    int publishers = last_publisher_index(files) + 1;
    Text file;
    file.reserve(static_cast<size_t>(std::max(publishers, 0)) *
                 PublisherDetailRecord::record_length);
    Text detail51;
    Text padded;
    for (int r = 1; r <= publishers; ++r) {
        detail51.clear();
        if (r <= publisher_slot_count) {
            append_converted_detail(
                record_image(details, PublisherDetailRecord50::record_length, r, padded), detail51);
        } else {
            detail51.assign(PublisherDetailRecord51::record_length, '\0');
        }
        append_release6_detail(detail51, file);
    }
    return file;
}

std::string_view converter_name(Release from) {
    return from == Release::release50 ? "migr5-1" : "migr6-0";
}

std::string_view draft_writer(const ConversionStep& step, std::string_view release) {
    if (release == release_name(Release::release50) && step.from != Release::release50) {
        return "lura-data upgrade";
    }
    return converter_name(step.from);
}

namespace {

constexpr Release all_releases[] = {Release::release50, Release::release51, Release::release6};

// A file that only sets of one release have tells the release; REMIND.DAT
// only the main program or LURAI makes, so it tells nothing.
bool tells_release(const DataFileLayout& layout, Release release) {
    return layout.is_data_file() && layout.role != FileRole::reminders && layout.first == release &&
           layout.last == release;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The data files a whole set of the release has; a set converted by MIGR6-0
// may lack REMIND.DAT.
std::vector<std::string> missing_files(const std::set<std::string>& names, Release release) {
    std::vector<std::string> missing;
    for (const DataFileLayout& layout : data_file_layouts()) {
        if (!layout.belongs_to(release) || layout.role == FileRole::reminders) continue;
        if (!names.count(std::string(layout.name))) missing.emplace_back(layout.name);
    }
    return missing;
}

std::string mixed_meaning(const std::vector<Release>& releases) {
    bool has50 = std::count(releases.begin(), releases.end(), Release::release50) > 0;
    bool has6 = std::count(releases.begin(), releases.end(), Release::release6) > 0;
    if (!has6) {
        return "A conversion by migr5-1 was cut short or has not finished: run migr5-1 again in "
               "this directory to finish it.";
    }
    if (!has50) {
        return "A conversion by migr6-0 was cut short or has not finished: run migr6-0 again in "
               "this directory to finish it.";
    }
    return "Files of release 5.0 and of release 6 are here together, as lura-data upgrade "
           "leaves them when it is cut short: run lura-data upgrade again in this directory to "
           "finish it (it deletes no file before it has verified its conversion).";
}

// What the drafts of a set of one release mean.
std::string drafts_meaning(const std::vector<const ConversionStep*>& drafts,
                           std::string_view release) {
    std::string meaning;
    for (const ConversionStep* step : drafts) {
        std::string converter(draft_writer(*step, release));
        meaning += (meaning.empty() ? "" : " ") + std::string("A conversion by ") + converter +
                   " was cut short while it wrote " + step->output + ": " + step->draft +
                   " is its unfinished draft. Run " + converter +
                   " again in this directory to finish it.";
    }
    return meaning;
}

// The releases that the data files tell, and a file that no set of the one
// release told has (a STAT.DAT beside STATUS.DAT).
std::vector<Release> releases_told(const std::vector<const DataFileLayout*>& present) {
    std::vector<Release> releases;
    for (Release release : all_releases) {
        bool told = std::any_of(present.begin(), present.end(), [&](const DataFileLayout* layout) {
            return tells_release(*layout, release);
        });
        if (told) releases.push_back(release);
    }
    if (releases.size() == 1) {
        for (const DataFileLayout* layout : present) {
            if (layout->role == FileRole::reminders || layout->belongs_to(releases[0])) continue;
            for (Release release : all_releases) {
                if (release != releases[0] && layout->belongs_to(release)) {
                    releases.push_back(release);
                    break;
                }
            }
        }
    }
    std::sort(releases.begin(), releases.end());
    releases.erase(std::unique(releases.begin(), releases.end()), releases.end());
    return releases;
}

// Whether the files the step's output is made from are all there.
bool made_from_there(const ConversionStep& step, const std::set<std::string>& names) {
    return std::all_of(step.made_from.begin(), step.made_from.end(),
                       [&](const char* name) { return *name == '\0' || names.count(name); });
}

// Whether the draft holds the start of the step's conversion of the files
// there, all that a run cut short leaves under its name; where the bytes of
// the draft or of a file it is made from are not known, whether it may.
bool starts_the_conversion(const ConversionStep& step, const DataFiles& files) {
    auto draft = files.find(step.draft);
    bool known = draft != files.end() &&
                 std::all_of(step.made_from.begin(), step.made_from.end(),
                             [&](const char* name) { return *name == '\0' || files.count(name); });
    if (!known) return true;
    try {
        Text conversion = step.convert(files);
        return draft->second.size() <= conversion.size() &&
               conversion.compare(0, draft->second.size(), draft->second) == 0;
    } catch (const RuntimeError&) {
        // Files that cannot be converted have no conversion to start.
        return false;
    }
}

// A draft that a run cut short left: the one regular file under the
// draft's own spelling, beside the files that the converter's step, or the
// upgrade's, makes its output from (those stay until the output is in
// place), holding the start of that step's conversion.
bool is_leftover(const ConversionStep& step, const std::vector<NamedEntry>& entries,
                 const std::set<std::string>& names, const DataFiles& files) {
    std::vector<const NamedEntry*> under;
    for (const NamedEntry& entry : entries) {
        if (entry.dos_name == step.draft) under.push_back(&entry);
    }
    if (under.size() != 1 || !under.front()->plain_file ||
        under.front()->linux_name != step.draft) {
        return false;
    }
    auto left_by = [&](const ConversionStep& writer) {
        return writer.draft == std::string_view(step.draft) && made_from_there(writer, names) &&
               starts_the_conversion(writer, files);
    };
    return left_by(step) || std::any_of(upgrade_steps.begin(), upgrade_steps.end(), left_by);
}

// What the programs leave alone, in a sentence each.
std::string left_alone_meaning(const SetVerdict& verdict) {
    std::string meaning;
    for (const std::string& draft : verdict.drafts_left_alone) {
        meaning += (meaning.empty() ? "" : " ") + draft +
                   " is left alone: no conversion cut short left it there.";
    }
    for (const auto& [linux_name, dos_name] : verdict.twins) {
        meaning += (meaning.empty() ? "" : " ") + linux_name +
                   " is left alone: it is a second spelling of " + dos_name +
                   ", which the programs open.";
    }
    return meaning;
}

void add_sentences(std::string& meaning, const std::string& more) {
    if (!more.empty()) meaning += (meaning.empty() ? "" : " ") + more;
}

SetVerdict classify_names(const std::vector<NamedEntry>& entries, const DataFiles& files) {
    std::set<std::string> names;
    for (const NamedEntry& entry : entries) {
        if (entry.opened) names.insert(entry.dos_name);
    }
    SetVerdict verdict;
    for (const ConversionStep& step : conversion_steps) {
        bool there = std::any_of(entries.begin(), entries.end(), [&](const NamedEntry& entry) {
            return entry.dos_name == step.draft;
        });
        if (!there) continue;
        if (is_leftover(step, entries, names, files)) {
            verdict.drafts.push_back(&step);
        } else {
            verdict.drafts_left_alone.emplace_back(step.draft);
        }
    }
    for (const NamedEntry& entry : entries) {
        if (!entry.opened && names.count(entry.dos_name) && data_file_layout(entry.dos_name)) {
            verdict.twins.emplace_back(entry.linux_name, entry.dos_name);
        }
    }
    // The data files in catalogue order.
    std::vector<const DataFileLayout*> present;
    for (const DataFileLayout& layout : data_file_layouts()) {
        if (layout.is_data_file() && names.count(std::string(layout.name))) {
            present.push_back(&layout);
        }
    }
    std::vector<Release> releases = releases_told(present);
    if (releases.empty()) {
        verdict.release = "none";
        std::vector<std::string> found;
        for (const DataFileLayout* layout : present) found.emplace_back(layout->name);
        verdict.meaning = found.empty()
                              ? "There are no LURA data files here."
                              : "Only " + joined(found) +
                                    " of a data set are here: no item file and no publisher "
                                    "detail file of any release.";
        return verdict;
    }
    if (releases.size() > 1) {
        verdict.release = "mixed";
        for (Release release : releases) {
            std::vector<std::string> files;
            for (const DataFileLayout* layout : present) {
                if (layout->belongs_to(release)) files.emplace_back(layout->name);
            }
            verdict.files_by_release.emplace_back(release, files);
        }
        verdict.meaning = mixed_meaning(releases);
        return verdict;
    }
    verdict.release = std::string(release_name(releases[0]));
    verdict.missing = missing_files(names, releases[0]);
    if (!verdict.missing.empty()) {
        verdict.meaning = "The set is not complete: " + joined(verdict.missing) +
                          (verdict.missing.size() == 1 ? " is" : " are") + " missing.";
    }
    add_sentences(verdict.meaning, drafts_meaning(verdict.drafts, verdict.release));
    return verdict;
}

}  // namespace

SetVerdict classify_data_set(const std::vector<NamedEntry>& entries, const DataFiles& files) {
    SetVerdict verdict = classify_names(entries, files);
    add_sentences(verdict.meaning, left_alone_meaning(verdict));
    return verdict;
}

std::vector<NamedEntry> plain_entries(const std::vector<std::string>& dos_names) {
    std::vector<NamedEntry> entries;
    for (const std::string& name : dos_names) entries.push_back({name, name, true, true});
    return entries;
}

namespace {

const DataFileLayout* layout_of(std::string_view dos_name) {
    for (const ConversionStep& step : conversion_steps) {
        if (dos_name == step.draft) return data_file_layout(step.output);
    }
    return data_file_layout(dos_name);
}

}  // namespace

bool is_data_file_name(std::string_view dos_name) { return layout_of(dos_name) != nullptr; }

int record_length_of(std::string_view dos_name) {
    const DataFileLayout* layout = layout_of(dos_name);
    return layout ? layout->record_length : 0;
}

}  // namespace lura
