/*
 * Keeps one table of the data files of the three releases, with each file's record length, role,
 * span of releases and a function that describes the fields of a given record. Callers find a file
 * by its DOS name or walk the whole table, then ask the entry whether it belongs to a release, how
 * many entries a header value stands for, and how record n is laid out. The table is built on
 * first use and never changes.
 */
#include "formats/data_sets.h"

#include "formats/release5.h"
#include "formats/release6.h"
#include "formats/settings_file.h"

namespace lura {

// The return after the switch serves only values outside the enumeration.
std::string_view release_name(Release release) {
    switch (release) {
        case Release::release50:
            return "5.0";
        case Release::release51:
            return "5.1";
        case Release::release6:
            return "6";
    }
    return "";
}

// Compares enumerators by their order, so Release must stay listed from oldest to newest. The
// settings file is refused here even though its table entry names release 6.
bool DataFileLayout::belongs_to(Release release) const {
    return is_data_file() && first <= release && release <= last;
}

int16_t DataFileLayout::header_value_of_no_entries() const {
    return role == FileRole::reminders ? 0 : -1;
}

// A header value of 41 means 42 entries in an item file but 41 reminders. A value of -1 in an item
// file gives 0, and -2 gives -1, which marks a broken header. The int result also has room for
// 32767 + 1.
int DataFileLayout::entries_described(int16_t header_value) const {
    return header_value - header_value_of_no_entries();
}

namespace {

// The record number is ignored, since all records are alike; the parameter is there to fit the
// record_fields pointer.
template <class Record>
std::vector<FieldSpec> plain_records(int) {
    return field_specs<Record>();
}

// Record 1 is the header, the entries follow.
template <class Record>
std::vector<FieldSpec> header_and_entries(int record_number) {
    // The header takes up a whole record of the file, so its fields are laid out over that file's
    // record length.
    if (record_number == 1) return HeaderRecord::field_specs(Record::record_length);
    return field_specs<Record>();
}

// REMIND.DAT's header counts the reminders.
std::vector<FieldSpec> reminder_records(int record_number) {
    if (record_number > 1) return field_specs<ReminderRecord>();
    std::vector<FieldSpec> specs = HeaderRecord::field_specs(ReminderRecord::record_length);
    // Changes only this call's own list, so the headers of other files keep their field name. It
    // relies on the count being the header's first field.
    specs[0].name = "reminder_count";
    return specs;
}

std::vector<FieldSpec> settings_records(int record_number) {
    switch (record_number) {
        case SettingsRecord::record_number:
            return field_specs<SettingsRecord>();
        case FrontScreenNameRecord::record_number:
            return field_specs<FrontScreenNameRecord>();
        case SignatureRecord::record_number:
            return field_specs<SignatureRecord>();
        case StreetRecord::record_number:
            return field_specs<StreetRecord>();
        case CityStateZipRecord::record_number:
            return field_specs<CityStateZipRecord>();
        case CategoryRecord::record_number:
            return field_specs<CategoryRecord>();
    }
    // Records after 6 mean nothing to any program.
    return {{"unused", 0, SettingsFile::record_length, Encoding::bytes}};
}

}  // namespace

const std::vector<DataFileLayout>& data_file_layouts() {
    using enum Release;
    using enum FileRole;
    // The values are positional, in the member order of DataFileLayout. A file that is unchanged
    // over several releases has one entry spanning them, as the publishers do from 5.0 to 6.
    static const std::vector<DataFileLayout> layouts = {
        {SettingsFile::file_name, SettingsFile::record_length, settings, release6, release6, false,
         settings_records},
        {ItemRecord50::file_name, ItemRecord50::record_length, items, release50, release50, true,
         header_and_entries<ItemRecord50>},
        {PublisherDetailRecord50::file_name, PublisherDetailRecord50::record_length,
         publisher_details, release50, release50, false, plain_records<PublisherDetailRecord50>},
        {release50_status_file_name, StatusCell::record_length, status_matrix, release50, release50,
         false, plain_records<StatusCell>},
        {PublisherRecord::file_name, PublisherRecord::record_length, publishers, release50,
         release6, true, header_and_entries<PublisherRecord>},
        {ItemRecord51::file_name, ItemRecord51::record_length, items, release51, release51, true,
         header_and_entries<ItemRecord51>},
        {PublisherDetailRecord51::file_name, PublisherDetailRecord51::record_length,
         publisher_details, release51, release51, false, plain_records<PublisherDetailRecord51>},
        {StatusCell::file_name, StatusCell::record_length, status_matrix, release51, release6,
         false, plain_records<StatusCell>},
        {ItemRecord::file_name, ItemRecord::record_length, items, release6, release6, true,
         header_and_entries<ItemRecord>},
        {PublisherDetailRecord::file_name, PublisherDetailRecord::record_length, publisher_details,
         release6, release6, false, plain_records<PublisherDetailRecord>},
        {ReminderRecord::file_name, ReminderRecord::record_length, reminders, release6, release6,
         true, reminder_records},
    };
    return layouts;
}

// The match is exact, case included, and the first one wins, so names in the table must be
// distinct. The pointer stays valid because the table lasts for the whole program; an unknown name
// gives null.
const DataFileLayout* data_file_layout(std::string_view dos_name) {
    for (const DataFileLayout& layout : data_file_layouts()) {
        if (layout.name == dos_name) return &layout;
    }
    return nullptr;
}

}  // namespace lura
