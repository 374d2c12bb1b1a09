// lura-data dump: every record of every file, or of the files named,
// decoded by the layout of its file.
#include <algorithm>
#include <memory>
#include <ostream>

#include "console/files/file_services.h"
#include "console/text/quoting.h"
#include "lura-data/commands/commands.h"
#include "lura-data/counted.h"
#include "lura-data/data_set.h"
#include "lura-data/field_values.h"
#include "lura-data/records.h"

namespace lura {

namespace {

struct DumpOptions {
    std::string directory;
    std::vector<std::string> file_names;
    std::string format = "text";
    bool all_cells = false;
};

Json record_json(const ShownRecord& record) {
    Json json = {{"record", record.number}};
    for (const auto& [key, value] : record.place.items()) json[key] = value;
    json.update(json_record(*record.fields, record.image));
    return json;
}

Json file_json(const FoundFile& file, bool all_cells) {
    Json json = {{"name", file.name()}, {"record_length", file.record_length()}};
    if (!file.is_readable()) {
        json["state"] = file.state_text();
        return json;
    }
    json["record_count"] = file.record_count();
    Json records = Json::array();
    for_each_record(file, all_cells,
                    [&](const ShownRecord& record) { records.push_back(record_json(record)); });
    json["records"] = records;
    return json;
}

void dump_json(Tool& tool, const DataSet& set, const std::vector<const FoundFile*>& files,
               bool all_cells) {
    Json document = {{"directory", set.directory}, {"files", Json::array()}};
    for (const FoundFile* file : files) document["files"].push_back(file_json(*file, all_cells));
    tool.out << document.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

std::string place_text(const Json& place) {
    std::string text;
    for (const auto& [key, value] : place.items()) {
        if (!text.empty()) text += ", ";
        text += value.is_boolean() ? key : key + " " + value.dump();
    }
    return text;
}

void dump_text(Tool& tool, const std::vector<const FoundFile*>& files, bool all_cells) {
    bool first = true;
    for (const FoundFile* file : files) {
        if (!first) tool.out << "\n";
        first = false;
        tool.out << file->name() << " (" << file->record_length() << "-byte records)";
        if (!file->is_readable()) {
            tool.out << ": " << file->state_text() << "\n";
            continue;
        }
        tool.out << ", " << counted(file->record_count(), "record") << "\n";
        for_each_record(*file, all_cells, [&](const ShownRecord& record) {
            std::string place = place_text(record.place);
            tool.out << "record " << record.number << (place.empty() ? "" : " (" + place + ")")
                     << "\n";
            size_t width = 0;
            for (const FieldSpec& field : *record.fields) {
                width = std::max(width, field.name.size());
            }
            for (const FieldSpec& field : *record.fields) {
                std::string name(field.name);
                name.resize(width, ' ');
                tool.out << "  " << name << "  " << text_value(field, record.image) << "\n";
            }
        });
    }
}

std::string csv_cell(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string csv_line(const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + csv_cell(cells[i]);
    return line + "\n";
}

// One row per record of the file's main layout: the entries, not the header;
// NAME.DAT, whose records differ, as one row per field.
void dump_csv(Tool& tool, const FoundFile& file, bool all_cells) {
    if (file.layout->role == FileRole::settings) {
        tool.out << csv_line({"record", "field", "value"});
        for_each_record(file, all_cells, [&](const ShownRecord& record) {
            for (const FieldSpec& field : *record.fields) {
                tool.out << csv_line({std::to_string(record.number), std::string(field.name),
                                      text_value(field, record.image)});
            }
        });
        return;
    }
    bool header_written = false;
    for_each_record(file, all_cells, [&](const ShownRecord& record) {
        if (record.place.contains("header")) return;
        if (!header_written) {
            std::vector<std::string> names = {"record"};
            for (const auto& [key, value] : record.place.items()) names.push_back(key);
            for (const FieldSpec& field : *record.fields) names.emplace_back(field.name);
            tool.out << csv_line(names);
            header_written = true;
        }
        std::vector<std::string> cells = {std::to_string(record.number)};
        for (const auto& [key, value] : record.place.items()) {
            cells.push_back(value.is_boolean() ? "" : value.dump());
        }
        for (const FieldSpec& field : *record.fields)
            cells.push_back(text_value(field, record.image));
        tool.out << csv_line(cells);
    });
}

// The files named, found by their DOS names; all files when none is named.
std::optional<std::vector<const FoundFile*>> chosen_files(Tool& tool, const DataSet& set,
                                                          const std::vector<std::string>& names) {
    std::vector<const FoundFile*> files;
    if (names.empty()) {
        for (const FoundFile& file : set.files) files.push_back(&file);
        return files;
    }
    for (const std::string& name : names) {
        std::string dos_name = dos_component(name);
        if (!data_file_layout(dos_name)) {
            report_trouble(tool, name + ": not a file of a LURA data set");
            return std::nullopt;
        }
        const FoundFile* file = set.find(dos_name);
        if (!file) {
            report_trouble(tool,
                           quoted_path(name) + ": no such file in " + quoted_path(set.directory));
            return std::nullopt;
        }
        files.push_back(file);
    }
    return files;
}

void run_dump(Tool& tool, DumpOptions options) {
    // "dump POEM6.DAT" names a file, not a directory, unless it is a directory.
    FileStatus status;
    bool is_directory = tool.os.stat(options.directory, status) == 0 && status.is_directory;
    if (data_file_layout(dos_component(options.directory)) && !is_directory) {
        options.file_names.insert(options.file_names.begin(), options.directory);
        options.directory = ".";
    }
    std::optional<DataSet> read = read_data_set_or_report(tool, options.directory);
    if (!read) return;
    DataSet& set = *read;
    std::optional<std::vector<const FoundFile*>> files =
        chosen_files(tool, set, options.file_names);
    if (!files) return;
    if (options.format == "json") {
        dump_json(tool, set, *files, options.all_cells);
    } else if (options.format == "csv") {
        if (files->size() != 1) {
            report_trouble(tool, "--format csv dumps one file: name it after the directory");
            return;
        }
        if (!files->front()->is_readable()) {
            report_trouble(
                tool, std::string(files->front()->name()) + " " + files->front()->state_text());
            return;
        }
        dump_csv(tool, *files->front(), options.all_cells);
    } else {
        dump_text(tool, *files, options.all_cells);
    }
}

}  // namespace

void add_dump_command(CLI::App& command, Tool& tool) {
    auto options = std::make_shared<DumpOptions>();
    command.footer(
        "Prints every record of every file of the data set in DIR, or of the FILEs named,\n"
        "decoded with the names of its fields: text converted from code page 437 to UTF-8\n"
        "without its padding, integers as numbers, dates as ISO dates (none for NONE),\n"
        "bytes of unknown meaning as hex. Of the status matrix only the cells that are\n"
        "not empty are printed unless --all-cells is given. DIR may be left out when\n"
        "FILEs follow.");
    add_directory_argument(command, options->directory);
    command.add_option("FILE", options->file_names,
                       "Files to dump, by their DOS names in any case\n"
                       "(POEM6.DAT, stat.dat).");
    command
        .add_option("--format", options->format,
                    "text (aligned for a terminal), json (one document)\n"
                    "or csv (one file's records with a header line;\n"
                    "name the file).")
        ->check(CLI::IsMember({"text", "json", "csv"}))
        ->capture_default_str();
    command.add_flag("--all-cells", options->all_cells,
                     "Print every cell of the status matrix, empty ones\n"
                     "too.");
    command.callback([&tool, options] { run_dump(tool, *options); });
}

}  // namespace lura
