#include "lura-data/records.h"

#include <map>

#include "formats/release6.h"

namespace lura {

bool is_empty_cell(const Text& image) { return image == StatusCell{}.encode(); }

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

}  // namespace

void for_each_record(const FoundFile& file, bool all_cells,
                     const std::function<void(const ShownRecord&)>& visit) {
    std::map<int, std::vector<FieldSpec>> specs;  // by record number, 0 for every other
    auto fields_of = [&](int32_t number) -> const std::vector<FieldSpec>* {
        bool own =
            file.layout->role == FileRole::settings || (file.layout->has_header && number == 1);
        int key = own ? number : 0;
        auto found = specs.find(key);
        if (found == specs.end()) {
            found = specs.emplace(key, file.layout->record_fields(own ? number : 2)).first;
        }
        return &found->second;
    };
    int16_t header_value = 0;
    if (file.layout->has_header && file.record_count() >= 1) {
        header_value = HeaderRecord::decode(file.record(1)).value;
    }
    for (int32_t number = 1; number <= file.record_count(); ++number) {
        ShownRecord record{number, Json::object(), fields_of(number), file.record(number)};
        switch (file.layout->role) {
            case FileRole::status_matrix:
                if (!all_cells && is_empty_cell(record.image)) continue;
                record.place = {{"row", (number - 1) / StatusCell::columns},
                                {"column", (number - 1) % StatusCell::columns}};
                break;
            case FileRole::publisher_details:
                record.place = {{"publisher_index", number - 1}};
                break;
            case FileRole::settings:
                break;
            default:
                record.place = place_after_header(file, number, header_value);
                break;
        }
        visit(record);
    }
}

}  // namespace lura
