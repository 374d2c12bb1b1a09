// lura-data dump: every record of every file, or of the files named,
// decoded by the layout of its file.
#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

#include "console/files/file_services.h"
#include "console/text/quoting.h"
#include "lura-data/commands/commands.h"
#include "lura-data/counted.h"
#include "lura-data/data_set.h"
#include "lura-data/field_values.h"
#include "lura-data/listing.h"
#include "lura-data/records.h"

namespace lura {

namespace {

// An empty file_names stands for every file of the set. The initial format is also the default
// that the help shows.
struct DumpOptions {
    std::string directory;
    std::vector<std::string> file_names;
    std::string format = "text";
    bool all_cells = false;
};

// Merges four sources into one flat object: the record's number, its place, the joined names and
// the decoded fields. A key found in two of them keeps the value of the later one, so a field wins
// over the others.
Json record_json(const ShownRecord& record) {
    Json json = {{"record", record.number}};
    for (const auto& [key, value] : record.place.items()) json[key] = value;
    for (const auto& [key, value] : record.joined.items()) json[key] = value;
    json.update(json_record(*record.fields, record.image));
    return json;
}

// One format of the dump, written as the records are read: what it writes
// for a file before its records, for each record and after them.
class DumpWriter {
  public:
    // Virtual because run_dump destroys the chosen writer through a pointer to this base class.
    virtual ~DumpWriter() = default;
    // problem: why the file cannot be read, empty when its records follow.
    virtual void begin_file(const FoundFile& file, const std::string& problem) = 0;
    // Called only between a begin_file whose problem was empty and the end_file that follows it.
    // After a begin_file with a problem, neither this nor end_file is called for that file.
    virtual void record(const ShownRecord& record) = 0;
    // problem: why the records stopped short of the end, or empty.
    virtual void end_file(const std::string& problem) = 0;
    // Called once after the last file, unless the output has failed. It does nothing by default,
    // as only the JSON document has something left to close.
    virtual void end() {}
};

// Bytes that are not valid UTF-8, which a directory or file name may hold, become replacement
// characters; with the library's default handler they would throw in the middle of the document.
std::string json_text(const Json& json) {
    return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

// The document that the whole dump would be as one JSON value, laid out as
// nlohmann-json lays it out, written one record at a time.
class JsonWriter : public DumpWriter {
  public:
    // Writes the start of the document at once, so a writer must not be made until everything that
    // could refuse the dump has been checked.
    JsonWriter(std::ostream& out, const std::string& directory) : out_(out) {
        out_ << "{\n  \"directory\": " << json_text(directory) << ",\n  \"files\": [";
    }
    void begin_file(const FoundFile& file, const std::string& problem) override {
        // The separator goes before each file except the first, since the writer does not know
        // whether another file will follow.
        out_ << (files_ ? "," : "") << "\n    {\n      \"name\": " << json_text(file.name())
             << ",\n      \"record_length\": " << file.record_length();
        ++files_;
        // The object is closed here because end_file will not be called for this file.
        if (!problem.empty()) {
            out_ << ",\n      \"state\": " << json_text(problem) << "\n    }";
            return;
        }
        // The count comes from the file and is written before the records are read, so it can
        // exceed the number of records below it when reading stops early.
        out_ << ",\n      \"record_count\": " << file.record_count() << ",\n      \"records\": [";
        // Counted anew for each file, so that the first record of an array has no comma before it.
        records_ = 0;
    }
    void record(const ShownRecord& record) override {
        out_ << (records_ ? ",\n" : "\n") << indented(json_text(record_json(record)));
        ++records_;
    }
    void end_file(const std::string& problem) override {
        // With no records the bracket closes right after the opening one, giving an empty array on
        // one line.
        out_ << (records_ ? "\n      ]" : "]");
        // The state follows the closed array, so the document stays valid JSON even when the
        // records stopped short.
        if (!problem.empty()) out_ << ",\n      \"state\": " << json_text(problem);
        out_ << "\n    }";
    }
    // A dump of no files closes the array directly as an empty one.
    void end() override { out_ << (files_ ? "\n  ]" : "]") << "\n}\n"; }

  private:
    // A record's object at its depth in the document.
    static std::string indented(const std::string& text) {
        // Eight spaces are four levels of two: the document, the files array, the file's object
        // and its records array.
        const std::string indent(8, ' ');
        std::string lines = indent;
        size_t start = 0;
        // Copies one line at a time together with its line break and then puts the indent for the
        // next line. An object of three lines has two breaks, so two indents are added here to the
        // one that lines began with.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.append(text, start, end + 1 - start).append(indent);
        }
        // What follows the last line break, or the whole text if it has none.
        return lines.append(text, start);
    }

    std::ostream& out_;
    int files_ = 0;
    int records_ = 0;
};

// Joins the parts with commas. A number follows its key, as in "entry 3", while a boolean gives
// the key alone, so a header record reads "header".
std::string place_text(const Json& place) {
    std::string text;
    for (const auto& [key, value] : place.items()) {
        if (!text.empty()) text += ", ";
        text += value.is_boolean() ? key : key + " " + value.dump();
    }
    return text;
}

// Lays out each record as a block of aligned lines, with names on the left and values on the
// right. The alignment is worked out per record, so one record at a time is enough.
class TextWriter : public DumpWriter {
  public:
    explicit TextWriter(std::ostream& out) : out_(out) {}
    void begin_file(const FoundFile& file, const std::string& problem) override {
        // The blank line separates files and so is left out before the first.
        if (!first_) out_ << "\n";
        first_ = false;
        out_ << file.name() << " (" << file.record_length() << "-byte records)";
        if (!problem.empty()) {
            out_ << ": " << problem << "\n";
        } else {
            out_ << ", " << counted(file.record_count(), "record") << "\n";
        }
    }
    void record(const ShownRecord& record) override {
        std::string place = place_text(record.place);
        out_ << "record " << record.number << (place.empty() ? "" : " (" + place + ")") << "\n";
        // The longest name among joined keys and fields sets the column. With names of 9 and 12
        // characters the width is 12, the shorter is padded by 3, and both values start after 16
        // characters: 2 of margin, 12 of name and 2 of gap.
        size_t width = 0;
        for (const auto& [key, value] : record.joined.items()) width = std::max(width, key.size());
        for (const FieldSpec& field : *record.fields) width = std::max(width, field.name.size());
        for (const auto& [key, value] : record.joined.items()) {
            // A joined value that is not a string, such as null, is shown as an empty value beside
            // its name.
            line(key, width, value.is_string() ? value.get<std::string>() : "");
        }
        for (const FieldSpec& field : *record.fields) {
            line(std::string(field.name), width, text_value(field, record.image));
        }
    }
    void end_file(const std::string& problem) override {
        // The problem text completes the sentence, as in "(the rest cannot be read: ...)".
        if (!problem.empty()) out_ << "(the rest " << problem << ")\n";
    }

  private:
    void line(std::string name, size_t width, const std::string& value) {
        // Resizing would cut a name longer than width, so width must be at least the length of
        // each name, as record works it out.
        name.resize(width, ' ');
        out_ << "  " << name << "  " << value << "\n";
    }

    std::ostream& out_;
    bool first_ = true;
};

// One row per record of the file's main layout: the entries, not the header;
// NAME.DAT, whose records differ, as one row per field. The header line
// comes from the layout, so that a file of no entries has one too and a
// record past those the header describes leaves its entry empty.
class CsvWriter : public DumpWriter {
  public:
    explicit CsvWriter(std::ostream& out) : out_(out) {}
    void begin_file(const FoundFile& file, const std::string& problem) override {
        // Nothing is written for such a file, not even a header line; dump_file reports the
        // problem as trouble.
        if (!problem.empty()) return;
        settings_ = file.layout->role == FileRole::settings;
        if (settings_) {
            out_ << csv_line({"record", "field", "value"});
            return;
        }
        // Kept for the rows, so that the header line and every row list the key columns in the
        // same order.
        keys_ = entry_keys(*file.layout);
        std::vector<std::string> names = {"record"};
        names.insert(names.end(), keys_.begin(), keys_.end());
        // In a file with a header, record 1 is the header itself, so the column names are taken
        // from record 2, the first that can be an entry.
        for (const FieldSpec& field : file.layout->record_fields(file.layout->has_header ? 2 : 1))
            names.emplace_back(field.name);
        out_ << csv_line(names);
    }
    void record(const ShownRecord& record) override {
        if (settings_) {
            for (const FieldSpec& field : *record.fields) {
                out_ << csv_line({std::to_string(record.number), std::string(field.name),
                                  text_value(field, record.image)});
            }
            return;
        }
        // The header's fields are not those of the columns, so its row would not line up.
        if (record.place.contains("header")) return;
        std::vector<std::string> cells = {std::to_string(record.number)};
        // A key the record lacks still gives an empty cell, which keeps the field values under
        // their own names.
        for (const std::string& key : keys_) cells.push_back(cell_of(record, key));
        // These cells match the header line only while the record has the same fields in the same
        // order as the layout gave in begin_file.
        for (const FieldSpec& field : *record.fields) {
            cells.push_back(text_value(field, record.image));
        }
        out_ << csv_line(cells);
    }
    void end_file(const std::string&) override {}

  private:
    static std::string cell_of(const ShownRecord& record, const std::string& key) {
        // The record's place is asked first; the joined names serve for keys it does not have.
        const Json& from = record.place.contains(key) ? record.place : record.joined;
        // The test for the key must come before the lookup, because reading a missing key from a
        // constant JSON object is undefined.
        if (!from.contains(key) || from[key].is_null()) return "";
        // Strings are taken without JSON quotes; other values are written as JSON writes them, so
        // 12 becomes "12".
        return from[key].is_string() ? from[key].get<std::string>() : from[key].dump();
    }

    std::ostream& out_;
    bool settings_ = false;
    std::vector<std::string> keys_;
};

// The records of one file, read from it as they are written. A file that
// cannot be read fails the dump, after what could be written.
void dump_file(Tool& tool, const FoundFile& file, bool all_cells, const CellNames* names,
               DumpWriter& writer) {
    std::string problem = file.is_readable() ? "" : file.state_text();
    std::optional<RecordStream> records;
    try {
        // Opened before begin_file, because the writer must know by then whether records will
        // follow. The optional lets the stream be made inside the try block and still be used
        // after it.
        if (problem.empty()) records.emplace(tool.os, file, all_cells, names);
    } catch (const ReadError& error) {
        problem = std::string("cannot be read: ") + error.what();
    }
    writer.begin_file(file, problem);
    if (!problem.empty()) {
        report_trouble(tool, std::string(file.name()) + " " + problem);
        return;
    }
    try {
        // Once the output has failed nothing more can arrive.
        while (tool.out) {
            std::optional<ShownRecord> record = records->next();
            // No record means the end of the file, which leaves problem empty.
            if (!record) break;
            writer.record(*record);
        }
    } catch (const ReadError& error) {
        // Records already written stay in the output, and the writer is told below why the rest
        // are absent.
        problem = std::string("cannot be read: ") + error.what();
        report_trouble(tool, std::string(file.name()) + " " + problem);
    }
    // Reached after a read error as well as at the normal end, since the JSON writer has an open
    // array to close in both cases.
    writer.end_file(problem);
}

// A status cell is shown with the names of what it joins.
void dump_files(Tool& tool, const DataSet& set, const std::vector<const FoundFile*>& files,
                bool all_cells, DumpWriter& writer) {
    // Read at most once, and only when a status matrix is among the files chosen. It lives outside
    // the loop because dump_file receives a pointer to it.
    std::optional<CellNames> names;
    for (const FoundFile* file : files) {
        // Leaves without calling end, as a failed stream would not take the closing text either.
        if (!tool.out) return;
        bool cells = file->layout->role == FileRole::status_matrix;
        if (cells && !names) names = read_cell_names(tool.os, set);
        dump_file(tool, *file, all_cells, cells ? &*names : nullptr, writer);
    }
    writer.end();
}

// The files named, found by their DOS names; all files when none is named.
std::optional<std::vector<const FoundFile*>> chosen_files(Tool& tool, const DataSet& set,
                                                          const std::vector<std::string>& names) {
    // The pointers refer to elements of the set's own list, so the set must stay alive and its
    // list unchanged while they are in use.
    std::vector<const FoundFile*> files;
    if (names.empty()) {
        for (const FoundFile& file : set.files) files.push_back(&file);
        return files;
    }
    // The order of the arguments is kept, and a file named twice is dumped twice.
    for (const std::string& name : names) {
        std::string dos_name = dos_component(name);
        // Tells a name that no LURA file has apart from a proper name that this directory lacks,
        // which gets its own message below. Either one refuses the whole dump before anything is
        // printed.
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

// Takes the options by value because the directory and the file list may be rewritten below.
void run_dump(Tool& tool, DumpOptions options) {
    // "dump POEM6.DAT" names a file, not a directory, unless it is a directory.
    FileStatus status;
    // A failed stat counts as not a directory, so a data file's name given as the only argument is
    // looked for in the current directory.
    bool is_directory = tool.os.stat(options.directory, status) == 0 && status.is_directory;
    if (data_file_layout(dos_component(options.directory)) && !is_directory) {
        // Goes in front to keep the order typed: for "dump POEM6.DAT STAT.DAT" the parser has put
        // the first name in directory, and the list becomes POEM6.DAT, STAT.DAT with "." as the
        // directory.
        options.file_names.insert(options.file_names.begin(), options.directory);
        options.directory = ".";
    }
    // The contents stay on disk because dump_file reads each file through a RecordStream, one
    // record at a time.
    std::optional<DataSet> read =
        read_data_set_or_report(tool, options.directory, FoundFile::Contents::left_on_disk);
    if (!read) return;
    DataSet& set = *read;
    std::optional<std::vector<const FoundFile*>> files =
        chosen_files(tool, set, options.file_names);
    if (!files) return;
    // Counts the files chosen, not the names typed, so a set that holds a single file needs no
    // name.
    if (options.format == "csv" && files->size() != 1) {
        report_trouble(tool, "--format csv dumps one file: name it after the directory");
        return;
    }
    // Made only after every refusal above, since the JSON writer prints as soon as it is
    // constructed.
    std::unique_ptr<DumpWriter> writer;
    if (options.format == "json") {
        writer = std::make_unique<JsonWriter>(tool.out, set.directory);
    } else if (options.format == "csv") {
        writer = std::make_unique<CsvWriter>(tool.out);
    } else {
        writer = std::make_unique<TextWriter>(tool.out);
    }
    dump_files(tool, set, *files, options.all_cells, *writer);
}

}  // namespace

CommandLine dump_command_line(Tool& tool) {
    // Shared with the callback, which keeps the variables bound in the table below alive until the
    // command runs.
    auto options = std::make_shared<DumpOptions>();
    return {.footer =
                "Prints every record of every file of the data set in DIR, or of the FILEs named,\n"
                "decoded with the names of its fields: text converted from code page 437 to UTF-8\n"
                "without its padding, integers as numbers, dates and reminder dates as ISO dates\n"
                "(none for NONE), bytes of unknown meaning as hex. Of the status matrix only\n"
                "the cells that are not empty are printed unless --all-cells is given, each with\n"
                "the title of its row's item and the name of its column's publisher. DIR may be\n"
                "left out when FILEs follow. Each format is written as the records are read, in\n"
                "little memory whatever a file's size. A file that cannot be read is named on\n"
                "standard error after what could be printed, and the status is 2.",
            .options = {directory_argument(options->directory),
                        {.names = "FILE",
                         .help = "Files to dump, by their DOS names in any case\n"
                                 "(POEM6.DAT, stat.dat).",
                         .value = &options->file_names},
                        {.names = "--format",
                         .help = "text (aligned for a terminal), json (one document)\n"
                                 "or csv (one file's records with a header line;\n"
                                 "name the file).",
                         .value = &options->format,
                         .choices = {"text", "json", "csv"}},
                        {.names = "--all-cells",
                         .help = "Print every cell of the status matrix, empty ones\n"
                                 "too.",
                         .value = &options->all_cells}},
            .run = [&tool, options] { run_dump(tool, *options); }};
}

}  // namespace lura
