// lura-data export: the data set as one SQLite database, a table per file,
// written in one transaction under a name of its own and renamed into place
// only when complete.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>

#include "console/files/file_services.h"
#include "console/text/quoting.h"
#include "formats/release6.h"
#include "lura-data/commands/commands.h"
#include "lura-data/data_set.h"
#include "lura-data/field_values.h"
#include "lura-data/leftovers.h"
#include "lura-data/records.h"

namespace lura {

namespace {

// Filled by the parser through the option table; database is the final name, while the writing
// goes to a draft beside it.
struct ExportOptions {
    std::string directory;
    std::string database;
    bool force = false;
};

// A type of its own, so that run_export can catch a failure of SQLite and remove the draft.
class SqliteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Owns one connection and turns SQLite's error codes into exceptions. It cannot be copied, because
// two owners would close the same handle twice.
class Database {
  public:
    explicit Database(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            // SQLite gives a handle even when opening fails, except when it cannot allocate one.
            // The message belongs to that handle, so it is copied before the close; the close is
            // needed here because the destructor does not run when the constructor throws.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw SqliteError(message);
        }
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void execute(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The message was allocated by SQLite, so it is copied into a string and then freed
            // before the throw. Freeing a null pointer does nothing.
            std::string text = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw SqliteError(text);
        }
    }
    sqlite3* handle() { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// One prepared INSERT, its values bound from JSON.
class Insert {
  public:
    // The statement belongs to the connection, so an Insert must be destroyed before its Database:
    // SQLite refuses to close a connection that still has statements.
    Insert(Database& db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
            throw SqliteError(sqlite3_errmsg(db.handle()));
        }
    }
    ~Insert() { sqlite3_finalize(statement_); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    // Expects one value for each mark of the statement, in the order of the marks. The reset makes
    // the statement ready to run again but does not clear old bindings, so a shorter list would
    // leave values of the previous row in place.
    void run(const std::vector<Json>& values) {
        sqlite3_reset(statement_);
        // SQLite numbers parameters from 1, so values[0] goes to parameter 1.
        for (size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
        if (sqlite3_step(statement_) != SQLITE_DONE) {
            throw SqliteError(sqlite3_errmsg(db_.handle()));
        }
    }

  private:
    // Null and integers keep their kind. Strings are bound as they are, and other values, such as
    // booleans, as their JSON text.
    void bind(int index, const Json& value) {
        if (value.is_null()) {
            sqlite3_bind_null(statement_, index);
        } else if (value.is_number_integer()) {
            sqlite3_bind_int64(statement_, index, value.get<int64_t>());
        } else {
            std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            // The text is a local variable that is gone before the statement runs, so SQLite is
            // told to make its own copy.
            sqlite3_bind_text(statement_, index, text.c_str(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
    }

    Database& db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Matches what bind stores: numbers for the two integer encodings, text for the others.
std::string column_type(Encoding encoding) {
    switch (encoding) {
        case Encoding::integer:
        case Encoding::count:
            return "INTEGER";
        default:
            return "TEXT";
    }
}

// Quoting lets names that are SQL keywords, such as column, serve as column names. The name is not
// escaped, so it must not contain a double quote.
std::string quoted_name(std::string_view name) { return "\"" + std::string(name) + "\""; }

struct Column {
    std::string name;
    std::string declaration;  // type and constraints
};

// A table of one file: its key columns, then a column per field.
class FileTable {
  public:
    // Creates the table and prepares its INSERT from the same lists, so both have one order: keys
    // first, then fields. The constraints are placed directly behind the last column and must
    // therefore begin with a comma.
    FileTable(Database& db, const std::string& name, const std::vector<Column>& keys,
              const std::vector<FieldSpec>& fields, const std::string& constraints = "")
        : fields_(fields) {
        std::string columns;
        std::string marks;
        // Adds a column and its mark together, which keeps their numbers equal: two keys and two
        // fields give four columns and "?, ?, ?, ?".
        auto add = [&](const std::string& column, const std::string& declaration) {
            columns += (columns.empty() ? "" : ", ") + quoted_name(column) + " " + declaration;
            marks += marks.empty() ? "?" : ", ?";
        };
        for (const Column& key : keys) add(key.name, key.declaration);
        for (const FieldSpec& field : fields)
            add(std::string(field.name), column_type(field.encoding));
        db.execute("CREATE TABLE " + name + " (" + columns + constraints + ")");
        // Comes after the CREATE TABLE, because SQLite looks the table up when it prepares the
        // statement.
        insert_ = std::make_unique<Insert>(db, "INSERT INTO " + name + " VALUES (" + marks + ")");
    }

    // Takes the keys by value and appends the decoded fields to them, which makes one list in
    // column order. The caller must give exactly as many keys as the table was made with.
    void add_row(std::vector<Json> keys, const Text& image) {
        for (const FieldSpec& field : fields_) keys.push_back(json_value(field, image));
        insert_->run(keys);
    }

  private:
    // A copy, because callers pass lists that may be temporary and the rows are added later.
    std::vector<FieldSpec> fields_;
    std::unique_ptr<Insert> insert_;
};

// A missing file and one that cannot be read look the same to the callers, who still create the
// table and leave it empty.
const FoundFile* readable(const DataSet& set, FileRole role) {
    const FoundFile* file = set.find(role);
    return file && file->is_readable() ? file : nullptr;
}

void export_settings(Database& db, const DataSet& set) {
    // The value column has no type, so each setting keeps its own kind, number or text, instead of
    // being converted to one.
    db.execute(
        "CREATE TABLE settings (record INTEGER NOT NULL, field TEXT NOT NULL, value, "
        "PRIMARY KEY (record, field))");
    const FoundFile* file = readable(set, FileRole::settings);
    if (!file) return;
    Insert insert(db, "INSERT INTO settings VALUES (?, ?, ?)");
    for_each_record(*file, false, [&](const ShownRecord& record) {
        for (const FieldSpec& field : *record.fields) {
            insert.run({record.number, std::string(field.name), json_value(field, record.image)});
        }
    });
}

// The entries of a file with a header that the header describes.
template <class Visit>
void for_each_entry(const FoundFile& file, Visit visit) {
    // Entries are recognised by the key in their place: "entry" in the item and publisher files,
    // "reminder" in the reminder file. Records with neither, such as the header, are passed over.
    for_each_record(file, false, [&](const ShownRecord& record) {
        if (record.place.contains("entry")) visit(record, record.place["entry"].get<int>());
        if (record.place.contains("reminder")) visit(record, record.place["reminder"].get<int>());
    });
}

// Asks for the fields of record 2, since record 1 of these files is the header. Without a file the
// given fallback columns are used.
std::vector<FieldSpec> entry_fields(const FoundFile* file, const std::vector<FieldSpec>& none) {
    return file ? file->layout->record_fields(2) : none;
}

// The order of the tables matters: foreign keys are enforced as each row goes in, so items and
// publishers must be filled before the details and cells that refer to them.
void export_data_files(Database& db, const DataSet& set) {
    const std::vector<FieldSpec> no_fields;
    const FoundFile* items = readable(set, FileRole::items);
    // With no item file the table still gets a title and a row column, because the index below
    // names item_row.
    FileTable item_table(db, "items",
                         {{"entry", "INTEGER PRIMARY KEY"}, {"record", "INTEGER NOT NULL"}},
                         entry_fields(items, {{"item_title", 0, 60, Encoding::text},
                                              {"item_row", 60, 2, Encoding::integer}}));
    db.execute("CREATE INDEX items_by_row ON items (item_row)");
    std::map<int, int> entry_of_row;
    if (items) {
        for_each_entry(*items, [&](const ShownRecord& record, int entry) {
            item_table.add_row({entry, record.number}, record.image);
            int row = json_record(*record.fields, record.image)["item_row"].get<int>();
            // Keeps the first entry found for a row. If entries 3 and 7 both claim row 12, the
            // cells of row 12 refer to entry 3.
            entry_of_row.emplace(row, entry);
        });
    }

    const FoundFile* publishers = readable(set, FileRole::publishers);
    FileTable publisher_table(
        db, "publishers",
        {{"publisher_index", "INTEGER PRIMARY KEY"}, {"record", "INTEGER NOT NULL"}},
        publishers ? publishers->layout->record_fields(2) : no_fields);
    // Starts at -1 so that without publishers no index passes the test in publisher_of.
    int last_publisher = -1;
    if (publishers) {
        for_each_entry(*publishers, [&](const ShownRecord& record, int entry) {
            publisher_table.add_row({entry, record.number}, record.image);
            last_publisher = std::max(last_publisher, entry);
        });
    }
    // Gives the reference for a publisher index, or null where there is no such publisher, which a
    // foreign key accepts. With 4 as the last publisher, index 4 gives 4 and index 5 gives null,
    // while a made-up reference would make the insert fail.
    auto publisher_of = [&](int index) -> Json {
        return index <= last_publisher && index < PublisherRecord::publisher_count ? Json(index)
                                                                                   : Json();
    };

    const FoundFile* details = readable(set, FileRole::publisher_details);
    FileTable detail_table(db, "publisher_details",
                           {{"publisher_index", "INTEGER PRIMARY KEY"},
                            {"record", "INTEGER NOT NULL"},
                            {"publisher", "INTEGER REFERENCES publishers (publisher_index)"}},
                           details ? details->layout->record_fields(1) : no_fields);
    if (details) {
        for_each_record(*details, false, [&](const ShownRecord& record) {
            // This file has no header, so record 1 belongs to publisher index 0.
            int index = record.number - 1;
            detail_table.add_row({index, record.number, publisher_of(index)}, record.image);
        });
    }

    const FoundFile* matrix = readable(set, FileRole::status_matrix);
    FileTable cell_table(db, "status_cells",
                         {{"row", "INTEGER NOT NULL"},
                          {"column", "INTEGER NOT NULL"},
                          {"record", "INTEGER NOT NULL"},
                          {"publisher", "INTEGER REFERENCES publishers (publisher_index)"},
                          {"item", "INTEGER REFERENCES items (entry)"},
                          {"empty", "INTEGER NOT NULL"}},
                         matrix ? matrix->layout->record_fields(1) : no_fields,
                         ", PRIMARY KEY (\"row\", \"column\")");
    if (matrix) {
        // Asks for the empty cells too; the column named empty lets queries tell them apart.
        for_each_record(*matrix, true, [&](const ShownRecord& record) {
            int row = record.place["row"].get<int>();
            int column = record.place["column"].get<int>();
            // A row that no item claims has no entry here, and its cells get a null item.
            auto item = entry_of_row.find(row);
            cell_table.add_row({row, column, record.number, publisher_of(column),
                                item == entry_of_row.end() ? Json() : Json(item->second),
                                is_empty_cell(record.image) ? 1 : 0},
                               record.image);
        });
    }

    const FoundFile* reminders = readable(set, FileRole::reminders);
    FileTable reminder_table(db, "reminders",
                             {{"reminder", "INTEGER PRIMARY KEY"}, {"record", "INTEGER NOT NULL"}},
                             reminders ? reminders->layout->record_fields(2) : no_fields);
    if (reminders) {
        for_each_entry(*reminders, [&](const ShownRecord& record, int reminder) {
            reminder_table.add_row({reminder, record.number}, record.image);
        });
    }
}

// The view needs columns that come from the files' own layouts, and a table made without its file
// lacks them, so the view is made only when all three files are readable. Its inner joins also
// leave out cells whose item or publisher is null.
void create_submissions_view(Database& db, const DataSet& set) {
    bool has_cells = readable(set, FileRole::status_matrix) != nullptr;
    bool has_names = readable(set, FileRole::items) && readable(set, FileRole::publishers);
    if (!has_cells || !has_names) return;
    db.execute(
        "CREATE VIEW submissions AS "
        "SELECT items.item_title AS item_title, publishers.publisher_name AS publisher_name, "
        "status_cells.status_value AS status_value, status_cells.cell_date AS cell_date, "
        "status_cells.\"row\" AS \"row\", status_cells.\"column\" AS \"column\" "
        "FROM status_cells JOIN items ON items.entry = status_cells.item "
        "JOIN publishers ON publishers.publisher_index = status_cells.publisher "
        "WHERE NOT status_cells.empty");
}

// Everything goes into one transaction. If a step throws, the connection is closed during
// unwinding and SQLite rolls back what was not committed.
void write_database(const std::string& path, const DataSet& set) {
    Database db(path);
    // Must come before BEGIN, because SQLite ignores this setting inside a transaction.
    db.execute("PRAGMA foreign_keys = ON");
    db.execute("BEGIN");
    export_settings(db, set);
    export_data_files(db, set);
    create_submissions_view(db, set);
    db.execute("COMMIT");
}

void run_export(Tool& tool, const ExportOptions& options) {
    // Asked before the data set is read, so a refusal costs no work and leaves nothing behind.
    if (!may_write_output(tool, options.database, options.directory, options.force)) return;
    std::optional<DataSet> read = read_data_set_or_report(tool, options.directory);
    if (!read) return;
    DataSet& set = *read;
    // One file that cannot be read refuses the whole export, before any draft exists.
    if (!all_files_readable(tool, set, "; no database written")) return;
    // Comes before this export makes its own draft, which therefore cannot be among the files it
    // removes.
    remove_killed_exports(tool.os, options.database);
    // The process number keeps two exports running at once from sharing a draft. Standing beside
    // the final name, the draft is on the same file system, as the rename needs.
    std::string draft = options.database + ".part-" + std::to_string(getpid());
    // O_EXCL makes the call fail if the name is already taken instead of writing into that file.
    // SQLite accepts the empty file as a new database.
    int fd = tool.os.open(draft, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        report_trouble(tool, quoted_path(options.database) + ": " + std::strerror(errno));
        return;
    }
    // Only the file's creation was wanted; SQLite opens it again by its path.
    tool.os.close(fd);
    try {
        write_database(draft, set);
    } catch (const SqliteError& error) {
        // The connection is already closed here, as write_database was left by the exception. The
        // rollback journal has the draft's name with "-journal" added and may remain beside it.
        tool.os.unlink(draft);
        tool.os.unlink(draft + "-journal");
        report_trouble(tool, "export failed, no database written: " + std::string(error.what()));
        return;
    }
    // Puts the finished database in place in one step, replacing an older one under that name, so
    // a reader finds either the old file or the complete new one.
    if (tool.os.rename(draft, options.database) != 0) {
        // Saved first, because the unlink may change errno before the message is made.
        int err = errno;
        tool.os.unlink(draft);
        report_trouble(tool, quoted_path(options.database) + ": " + std::strerror(err));
    }
}

}  // namespace

CommandLine export_command_line(Tool& tool) {
    // The callback holds a share of the options, so the pointers in the table stay valid until the
    // export runs.
    auto options = std::make_shared<ExportOptions>();
    return {.footer =
                "Writes the data set in DIR into a new SQLite database: one table per file\n"
                "(settings, items, publishers, publisher_details, status_cells, reminders; a\n"
                "release-5 set fills the same tables with the columns its files have), keyed by\n"
                "entry, publisher index and cell, with foreign keys from cells and details to\n"
                "publishers and from cells to items, and a view submissions (item title,\n"
                "publisher name, status value, cell date) over the cells that are not empty\n"
                "(status_cells.empty is 0). The database is written whole or not at all.",
            .options = {directory_argument(options->directory),
                        {.names = "--sqlite",
                         .help = "The database to write (OUT.db).",
                         .value = &options->database,
                         .required = true},
                        {.names = "--force",
                         .help = "Replace OUT.db if it exists.",
                         .value = &options->force}},
            .run = [&tool, options] { run_export(tool, *options); }};
}

}  // namespace lura
