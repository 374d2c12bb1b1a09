// lura-data info: which release a data set is, what each file holds, and
// NAME.DAT's configuration in words.
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "console/text/quoting.h"
#include "formats/release6.h"
#include "formats/settings_file.h"
#include "lura-data/backup.h"
#include "lura-data/commands/commands.h"
#include "lura-data/data_set.h"
#include "lura-data/field_values.h"

namespace lura {

namespace {

// Reads the data set in a directory, builds one Json document about it and prints that document
// either as JSON or as text. run_info drives the steps: info_document gathers the verdict, a
// record of facts for each file and the settings of NAME.DAT, and print_info then works from the
// document alone, never from the DataSet. Both forms of output therefore show the same facts. The
// key names are the contract between the two halves, and a null stands for what is not known or
// does not apply.
struct InfoOptions {
    std::string directory;
    bool json = false;
};

// The header value of a file with a header record, and the entries it
// describes: records 2 to last index + 2, or reminder count records; none
// known for a header below that of no entries.
struct HeaderFacts {
    int16_t value = 0;
    std::optional<int> entries;
};

std::optional<HeaderFacts> header_facts(const FoundFile& file) {
    // The order matters: the record count is asked only of a file that can be read, and record 1
    // is taken only once the count shows that it exists. Failing any of the three tests gives no
    // header facts, which file_facts turns into null for both header keys.
    if (!file.layout->has_header || !file.is_readable() || file.record_count() < 1) {
        return std::nullopt;
    }
    int16_t value = HeaderRecord::decode(file.record(1)).value;
    int entries = file.layout->entries_described(value);
    // A negative count means that the value lies below that of an empty file. The value is kept
    // without a count, so the listing still shows what is stored, with "-" under ENTRIES.
    if (entries < 0) return HeaderFacts{value, std::nullopt};
    return HeaderFacts{value, entries};
}

// Compares the whole code with each letter in turn and returns at the first match, so "D" among
// the configurations becomes "D, a hard drive". A code that matches none is quoted as it stands
// instead of being dropped.
std::string meaning_of(const Text& code,
                       std::initializer_list<std::pair<const char*, const char*>> meanings) {
    for (const auto& [letter, meaning] : meanings) {
        if (code == letter) return code + ", " + meaning;
    }
    return "\"" + text_as_utf8(code) + "\", which means nothing to LURA";
}

std::string configuration_in_words(const Text& code) {
    return meaning_of(code, {{"A", "one floppy disk drive of 360k bytes"},
                             {"B", "one or more floppy disk drives of at least 720k bytes"},
                             {"C", "two floppy disk drives of 360k bytes"},
                             {"D", "a hard drive"}});
}

std::string printer_features_in_words(const Text& code) {
    return meaning_of(code, {{"A", "bold and italics"},
                             {"B", "quotes and italics"},
                             {"C", "bold and no italics"},
                             {"D", "quotes and no italics"}});
}

std::string item_name_in_words(const Text& code) {
    return meaning_of(code, {{"P", "Poems"}, {"S", "Stories"}, {"M", "Manuscripts"}});
}

// The record of NAME.DAT, NUL bytes where the file has none yet.
Text settings_record(const FoundFile& file, int record_number) {
    // The filler has the full record length, so the decoders get a record of the size they expect
    // even from a short file. That lets settings_in_words ask for records 1 to 6 without checking
    // the count first.
    if (record_number > file.record_count()) return Text(SettingsFile::record_length, '\0');
    return file.record(record_number);
}

// As it is stored: null for the two spaces of no count.
Json category_count(const FoundFile& file) {
    Text record = settings_record(file, SettingsRecord::record_number);
    // The field is looked up by name in the layout, so its position is not repeated here. A layout
    // without such a field ends in the null after the loop.
    for (const FieldSpec& field : file.layout->record_fields(SettingsRecord::record_number)) {
        if (field.name == "category_count") return json_value(field, record);
    }
    return Json();
}

// Draws on six records in fixed places: 1 holds the codes, 2 the front-screen name, 3 the
// signature, 4 the street, 5 the city, state and ZIP code, and 6 the categories. Names and
// addresses pass through text_as_utf8 because JSON strings are UTF-8.
Json settings_in_words(const FoundFile& file) {
    SettingsRecord settings = SettingsRecord::decode(settings_record(file, 1));
    FrontScreenNameRecord front = FrontScreenNameRecord::decode(settings_record(file, 2));
    CityStateZipRecord city = CityStateZipRecord::decode(settings_record(file, 5));
    CategoryRecord categories = CategoryRecord::decode(settings_record(file, 6));
    Json words = Json::object();
    words["computer_configuration"] = configuration_in_words(settings.computer_configuration_code);
    words["printer_features"] = printer_features_in_words(settings.printer_feature_code);
    words["item_name"] = item_name_in_words(settings.item_name_code);
    words["front_screen_name"] = text_as_utf8(front.front_screen_name);
    words["signature"] = text_as_utf8(SignatureRecord::decode(settings_record(file, 3)).signature);
    words["street"] = text_as_utf8(StreetRecord::decode(settings_record(file, 4)).street);
    words["city"] = text_as_utf8(city.city);
    words["state"] = text_as_utf8(city.state);
    words["zip_code"] = text_as_utf8(city.zip_code);
    words["category_count"] = category_count(file);
    Json slots = Json::array();
    for (int slot = 1; slot <= SettingsFile::category_slots; ++slot) {
        // Blank slots are left out, and so are all slots when the file ends before record 6, since
        // that record would be NUL filler and not names. The slot number goes along with the name
        // because the list may have gaps: with only slots 1 and 3 filled, it holds 1 and 3.
        if (trim_right(categories.slot(slot)).empty() || file.record_count() < 6) continue;
        slots.push_back({{"slot", slot}, {"name", text_as_utf8(categories.slot(slot))}});
    }
    words["categories"] = slots;
    return words;
}

// State and records are complementary: a readable file has a null state and a record count, an
// unreadable one has its state in words and a null count. Size and record length are given in both
// cases.
Json file_facts(const FoundFile& file) {
    Json facts = Json::object();
    facts["name"] = file.name();
    facts["linux_name"] = file.linux_name;
    facts["state"] = file.is_readable() ? Json() : Json(file.state_text());
    facts["size"] = file.size;
    facts["record_length"] = file.record_length();
    facts["records"] = file.is_readable() ? Json(file.record_count()) : Json();
    std::optional<HeaderFacts> header = header_facts(file);
    facts["header_value"] = header ? Json(header->value) : Json();
    // Null in two cases: there are no header facts at all, or there is a value that describes no
    // known number of entries. Only header_value tells the two apart.
    facts["entries"] = header && header->entries ? Json(*header->entries) : Json();
    return facts;
}

Json info_document(const DataSet& set) {
    const SetVerdict& release = set.verdict;
    Json info = Json::object();
    info["directory"] = absolute_path(set.directory);
    info["release"] = release.release;
    info["meaning"] = release.meaning.empty() ? Json() : Json(release.meaning);
    Json by_release = Json::object();
    for (const auto& [which, names] : release.files_by_release) {
        by_release[std::string(release_name(which))] = names;
    }
    info["files_by_release"] = by_release;
    Json files = Json::array();
    for (const FoundFile& file : set.files) files.push_back(file_facts(file));
    info["files"] = files;
    const FoundFile* name_dat = set.find(SettingsFile::file_name);
    // The pointer is tested before the file is asked whether it can be read, as NAME.DAT may be
    // absent from the set. Either failure gives null, at which print_info stops.
    info["settings"] = name_dat && name_dat->is_readable() ? settings_in_words(*name_dat) : Json();
    return info;
}

// Strings are taken out directly because dump would put JSON quotes round them; a number such as
// 42 is dumped as 42.
std::string cell(const Json& value) {
    if (value.is_null()) return "-";
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

// The document is const here, and indexing a const Json by a missing key is undefined. Every key
// read below must therefore be present in the document, with null as its value where there is
// nothing to say.
void print_info(std::ostream& out, const Json& info) {
    out << "Data set in " << quoted_path(info["directory"].get<std::string>()) << ": release "
        << info["release"].get<std::string>() << "\n";
    if (!info["meaning"].is_null()) out << info["meaning"].get<std::string>() << "\n";
    for (const auto& [which, names] : info["files_by_release"].items()) {
        std::string list;
        for (const Json& name : names) list += (list.empty() ? "" : ", ") + name.get<std::string>();
        out << "  files of release " << which << ": " << list << "\n";
    }
    out << "\n";
    if (info["files"].empty()) return;
    char line[160];
    // The headings and the rows below use the same format string; change the widths in both or the
    // columns no longer line up.
    std::snprintf(line, sizeof line, "%-12s %9s %6s %8s %7s %8s  %s\n", "FILE", "SIZE", "LENGTH",
                  "RECORDS", "HEADER", "ENTRIES", "");
    out << line;
    for (const Json& file : info["files"]) {
        // The strings made by cell are temporaries that live until the end of this whole call, so
        // their c_str pointers hold while snprintf reads them. A readable file gets an empty last
        // column, not the "-" that cell gives for null.
        std::snprintf(line, sizeof line, "%-12s %9s %6s %8s %7s %8s  %s\n",
                      file["name"].get<std::string>().c_str(), cell(file["size"]).c_str(),
                      cell(file["record_length"]).c_str(), cell(file["records"]).c_str(),
                      cell(file["header_value"]).c_str(), cell(file["entries"]).c_str(),
                      file["state"].is_null() ? "" : cell(file["state"]).c_str());
        out << line;
    }
    const Json& settings = info["settings"];
    if (settings.is_null()) return;
    out << "\nNAME.DAT\n";
    auto row = [&](const char* label, const std::string& value) {
        std::snprintf(line, sizeof line, "  %-24s %s\n", label, value.c_str());
        out << line;
    };
    row("Computer configuration:", settings["computer_configuration"].get<std::string>());
    row("Printer features:", settings["printer_features"].get<std::string>());
    row("Item name:", settings["item_name"].get<std::string>());
    row("Front-screen name:", settings["front_screen_name"].get<std::string>());
    row("Signature:", settings["signature"].get<std::string>());
    row("Street:", settings["street"].get<std::string>());
    row("City:", settings["city"].get<std::string>());
    row("State:", settings["state"].get<std::string>());
    row("ZIP code:", settings["zip_code"].get<std::string>());
    const Json& count = settings["category_count"];
    row("Category count:", count.is_null() ? "no count" : count.dump());
    std::string categories;
    for (const Json& slot : settings["categories"]) {
        // Two filled slots read like "Haiku (slot 2), Sonnets (slot 4)"; the separator goes before
        // each name but the first.
        categories += (categories.empty() ? "" : ", ") + slot["name"].get<std::string>() +
                      " (slot " + slot["slot"].dump() + ")";
    }
    row("Categories:", categories.empty() ? "none" : categories);
}

void run_info(Tool& tool, const InfoOptions& options) {
    std::optional<DataSet> read = read_data_set_or_report(tool, options.directory);
    if (!read) return;
    DataSet& set = *read;
    Json info = info_document(set);
    if (options.json) {
        // With the replace handler, bytes that are not valid UTF-8 come out as the replacement
        // character; the default handler would throw and no document would be printed. Other
        // letters are written as they are, not as escapes.
        tool.out << info.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
        print_info(tool.out, info);
    }
}

}  // namespace

CommandLine info_command_line(Tool& tool) {
    // The option table points into this object and the run function reads it after this function
    // has returned. The shared pointer captured by the lambda keeps it alive until then; the tool
    // is held by reference and must outlive the command line.
    auto options = std::make_shared<InfoOptions>();
    return {.footer =
                "Says which release the data set in DIR is (5.0, 5.1, 6, none, or mixed, with the\n"
                "files of each release and what that means), then lists each file found: its\n"
                "size, record length, record count, header value and the entries the header\n"
                "describes; and NAME.DAT's configuration, printer features, item name, author,\n"
                "category count (\"no count\" where two spaces say none was stored) and\n"
                "categories in words.",
            .options = {directory_argument(options->directory),
                        {.names = "--json",
                         .help = "Give the same as one JSON document.",
                         .value = &options->json}},
            .run = [&tool, options] { run_info(tool, *options); }};
}

}  // namespace lura
