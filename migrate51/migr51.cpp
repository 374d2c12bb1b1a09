#include "migrate51/migr51.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "console/system/durable_files.h"
#include "formats/conversion_steps.h"
#include "formats/conversions.h"
#include "formats/release5.h"
#include "formats/release6.h"

namespace lura {

namespace {

// Each output is written under a temporary name and takes its final name
// only once it is durable, so that a run cut short never leaves a partial
// file under a name that the next run takes for converted.
constexpr const ConversionStep& item_conversion = conversion_step_to(ItemRecord51::file_name);
constexpr const ConversionStep& detail_conversion =
    conversion_step_to(PublisherDetailRecord51::file_name);
constexpr const ConversionStep& status_conversion = conversion_step_to(StatusCell::file_name);
constexpr const char* item_file_draft = item_conversion.draft;
constexpr const char* detail_file_draft = detail_conversion.draft;
constexpr const char* status_file_draft = status_conversion.draft;

constexpr const char* old_items = item_conversion.input;
constexpr const char* new_items = item_conversion.output;
constexpr const char* old_details = detail_conversion.input;
constexpr const char* new_details = detail_conversion.output;
constexpr const char* publishers = PublisherRecord::file_name;

constexpr char reading_lura50_problem[] = "There is a problem reading the LURA 5.0 files.";
constexpr char writing_problem[] = "There is a problem writing to the default directory.";
constexpr char reading_pubamp_problem[] = "There is a problem reading the PUBAMP.DAT file.";
constexpr char reading_poems_problem[] = "There is a problem reading the POEMS.DAT file";
constexpr char reading_pub_problem[] = "There is a problem reading the PUB.DAT file";
constexpr char status_file_problem[] = "There is a problem with the STATUS.DAT file";

// A record file mapped as one field over the whole record.
Field open_whole_records(System& sys, int channel, const Text& name, int record_length) {
    sys.records.open_record_file(channel, name, record_length);
    return sys.records.map_fields(channel, {record_length})[0];
}

// The record's bytes in the channel's buffer, until the channel's next read.
std::string_view read_whole_record(System& sys, const Field& field, int32_t record_number) {
    sys.records.read_record(field.channel, record_number);
    return sys.records.field_view(field);
}

void write_whole_record(System& sys, const Field& field, int32_t record_number,
                        std::string_view image) {
    sys.records.set_field(field, image);
    sys.records.write_record(field.channel, record_number);
}

// What a draft holds when written whole: the bytes of `head`, then those of
// the file `tail` from head's end up to `length`.
struct DraftContents {
    std::string_view head;
    Text tail = {};
    int64_t length = -1;
};

// A draft left by an earlier run goes only now that this run writes its
// output, under the step's writing trap; the new draft is open on channel 2.
void start_draft(Migr51& migr51, const char* draft, int record_length,
                 const DraftContents& contents) {
    FileServices& files = migr51.sys.files;
    std::string tail_path = contents.tail.empty() ? "" : files.resolve(contents.tail).path();
    clear_draft_name(files, draft, [&](const std::string& path) {
        return holds_start_of(files.os(), path, contents.head, tail_path, contents.length);
    });
    migr51.sys.records.create_record_file(2, draft, record_length);
    migr51.draft_in_progress = draft;
}

// The date cells of STATUS.DAT on channel 3. Those of the matrix's item rows
// are read once each, as many items of a long item file share a row; the
// file does not change meanwhile. Any other row's is read every time.
class DateCells {
  public:
    explicit DateCells(System& sys)
        : sys_(sys),
          field_(
              open_whole_records(sys, 3, release50_status_file_name, StatusCell::record_length)) {}

    // The date cell's image, valid until the next call.
    std::string_view of_row(int16_t item_row) {
        if (item_row < 0 || item_row >= StatusCell::rows) {
            return read_whole_record(sys_, field_, date_cell_record(item_row));
        }
        Cell& cell = cells_[static_cast<size_t>(item_row)];
        if (!cell.read) {
            read_whole_record(sys_, field_, date_cell_record(item_row))
                .copy(cell.image.data(), cell.image.size());
            cell.read = true;
        }
        return std::string_view(cell.image.data(), cell.image.size());
    }

  private:
    struct Cell {
        std::array<char, StatusCell::record_length> image;
        bool read = false;
    };
    System& sys_;
    Field field_;
    std::array<Cell, StatusCell::rows> cells_{};
};

// The release-5.1 item of an entry, dated from its date cell, as the next
// slot of the record table.
void add_converted_entry(Migr51& migr51, std::string_view item, DateCells& date_cells) {
    migr51.item_row = item_row_of(item);
    migr51.record_table.add_converted(append_converted_item, item,
                                      date_cells.of_row(migr51.item_row));
}

// POEM.DAT's header and entries 0 to N as one record of them all on channel
// 1: the bytes that reading them record after record gives, zero bytes past
// the end of the file.
std::string_view read_header_and_entries(System& sys, int16_t last_item_index) {
    sys.records.close_files({1});
    int length = entry_record_number(last_item_index) * ItemRecord50::record_length;
    return read_whole_record(sys, open_whole_records(sys, 1, old_items, length), 1);
}

// Fills the record table with the release-5.1 item file: the header and one
// item record per entry, each item dated from its date cell.
void read_release50_item_file(Migr51& migr51) {
    System& sys = migr51.sys;
    Field item_field = open_whole_records(sys, 1, old_items, ItemRecord50::record_length);
    HeaderRecord header = HeaderRecord::decode(read_whole_record(sys, item_field, 1));
    migr51.last_item_index = header.value;
    // The header and the entries.
    migr51.record_table.start(ItemRecord51::record_length, migr51.last_item_index + 2);
    migr51.record_table.add(header.encode(ItemRecord51::record_length));
    DateCells date_cells(sys);
    if (migr51.last_item_index >= 0) {
        std::string_view records = read_header_and_entries(sys, migr51.last_item_index);
        for (int entry = 0; entry <= migr51.last_item_index; ++entry) {
            size_t start =
                static_cast<size_t>(entry_record_number(entry) - 1) * ItemRecord50::record_length;
            add_converted_entry(migr51, records.substr(start, ItemRecord50::record_length),
                                date_cells);
        }
    }
    sys.records.close_all_files();
}

// The draft holds the table's slots end to end, written straight from the
// table: the bytes of writing them slot after slot, in one call.
void write_record_table(Migr51& migr51, const char* draft) {
    std::string_view slots = migr51.record_table.all_slots();
    start_draft(migr51, draft, migr51.record_table.record_length(), {slots});
    migr51.sys.records.write_record_images(2, 1, slots);
}

void write_item_file(Migr51& migr51) {
    System& sys = migr51.sys;
    put_problem_trap(migr51, writing_problem);
    write_record_table(migr51, item_file_draft);
    put_in_place(sys, 2, item_file_draft, new_items);
    migr51.draft_in_progress.clear();
    delete_replaced_input(sys, old_items);
}

// Whether POEMS.DAT holds exactly the records of the table, no more: the
// file read as one record of them all.
bool item_file_holds_record_table(Migr51& migr51) {
    System& sys = migr51.sys;
    std::string_view slots = migr51.record_table.all_slots();
    Field field = open_whole_records(sys, 2, new_items, static_cast<int>(slots.size()));
    bool same = sys.records.file_length(2) == static_cast<int64_t>(slots.size()) &&
                read_whole_record(sys, field, 1) == slots;
    sys.records.close_all_files();
    return same;
}

// A run cut short after POEMS.DAT took its name leaves POEM.DAT behind. It
// is deleted when it converts to exactly that POEMS.DAT; any other POEM.DAT
// is left alone.
void finish_item_file(Migr51& migr51) {
    System& sys = migr51.sys;
    clear_leftovers(sys, [&] {
        if (!sys.files.probe_file(old_items) || !sys.files.probe_file(release50_status_file_name)) {
            return;
        }
        read_release50_item_file(migr51);
        if (item_file_holds_record_table(migr51)) delete_durably(sys, old_items);
    });
}

void read_release50_detail_file(Migr51& migr51) {
    System& sys = migr51.sys;
    put_problem_trap(migr51, reading_pubamp_problem);
    Field field = open_whole_records(sys, 1, old_details, PublisherDetailRecord50::record_length);
    migr51.record_table.start(PublisherDetailRecord51::record_length, publisher_slot_count);
    for (int slot = 1; slot <= publisher_slot_count; ++slot) {
        migr51.record_table.add_converted(append_converted_detail,
                                          read_whole_record(sys, field, slot));
    }
    sys.records.close_all_files();
}

// Written anew even where a PUBSAMP.DAT exists: PUBAMP.DAT is still there.
void write_detail_file(Migr51& migr51) {
    System& sys = migr51.sys;
    put_problem_trap(migr51, writing_problem);
    write_record_table(migr51, detail_file_draft);
    sys.records.sync_record_file(2);
    sys.records.close_files({2});
    // The old PUBSAMP.DAT goes only now; rename_file refuses an existing name.
    // A second spelling of it would still be in the way: that one is the
    // user's, and the old file stays while it is there.
    ResolvedName old_file = sys.files.resolve(new_details);
    for (const std::string& entry : sys.files.entries_named(old_file)) {
        if (old_file.exists && entry != old_file.name) sys.files.raise_in_the_way(old_file, entry);
    }
    if (sys.files.probe_file(new_details)) sys.files.delete_files(new_details);
    sys.files.rename_file(detail_file_draft, new_details);
    migr51.draft_in_progress.clear();
    sys.files.sync_directory_of(new_details);
    delete_replaced_input(sys, old_details);
}

// N from the header of POEMS.DAT.
void read_last_item_index(Migr51& migr51) {
    System& sys = migr51.sys;
    sys.records.close_all_files();
    Field item_field = open_whole_records(sys, 1, new_items, ItemRecord51::record_length);
    migr51.last_item_index = HeaderRecord::decode(read_whole_record(sys, item_field, 1)).value;
    sys.records.close_files({1});
}

// P from the header of PUB.DAT.
void read_last_publisher_index(Migr51& migr51) {
    System& sys = migr51.sys;
    Field publisher_field = open_whole_records(sys, 1, publishers, PublisherRecord::record_length);
    migr51.last_publisher_index =
        HeaderRecord::decode(read_whole_record(sys, publisher_field, 1)).value;
    sys.records.close_all_files();
}

// The matrix part of a status file: its bytes up to the end of row 200 at
// most, which hold every cell that the scan reads and the marks change.
constexpr int matrix_length = StatusCell::rows * StatusCell::columns * StatusCell::record_length;
// Past the matrix part a file is copied in records of 32-bit numbers, down to
// single bytes at its end.
constexpr int64_t longest_status_file = INT32_MAX;

struct StatusFilePart {
    Text matrix;
    int64_t length = 0;  // of the whole file
};

// Memory for the status file does not grow with the file: only the matrix
// part is held; a file too long to copy raises "Overflow", which the report
// says in words.
StatusFilePart read_matrix_part(System& sys, const Text& name) {
    StatusFilePart part;
    sys.records.open_record_file(3, name, StatusCell::record_length);
    part.length = sys.records.file_length(3);
    sys.records.close_all_files();
    if (part.length > longest_status_file) {
        ResolvedName file = sys.files.resolve(name);
        raise_error(
            ErrorCode::overflow,
            FailedOperation{operation_text(FileOperation::read), file.dos_path(), file.path(), 0,
                            "the file is too large for a release-5.0 status file (" +
                                std::to_string(part.length) + " bytes, 2 GiB at most)"});
    }
    int length = static_cast<int>(std::min<int64_t>(part.length, matrix_length));
    if (length == 0) return part;
    Field field = open_whole_records(sys, 3, name, length);
    part.matrix.assign(read_whole_record(sys, field, 1));
    sys.records.close_all_files();
    return part;
}

// The matrix has 162 publisher columns whatever the header of PUB.DAT says:
// a larger P would reach into other rows' cells.
int last_scanned_column(const Migr51& migr51) {
    return std::min<int>(migr51.last_publisher_index, publisher_slot_count - 1);
}

// Adds the summary mark to a publisher column in which some item row holds
// a 6; its cell date stays as it was.
void mark_publisher_column(Migr51& migr51, int column) {
    migr51.found = column_published(migr51.status_matrix, column, migr51.last_item_index);
    if (migr51.found) mark_summary_cell(migr51.status_matrix, column);
}

// STATUS.DAT on channel 3 and the other file on channel 2, both with the
// record length, each as one field.
struct RecordPair {
    Field status_file;
    Field other;
};

RecordPair open_record_pair(System& sys, const Text& other, int record_length) {
    sys.records.close_all_files();
    return {open_whole_records(sys, 3, release50_status_file_name, record_length),
            open_whole_records(sys, 2, other, record_length)};
}

// Calls `each` for every record of STATUS.DAT past its matrix part, with the
// pair open: records as long as their offset allows, whole matrix lengths,
// then cells, then single bytes. Stops at the first false; whether there was
// none. The pair stays open.
template <class Each>
bool each_record_past_the_matrix(Migr51& migr51, const Text& other, Each&& each) {
    int64_t offset = matrix_length;
    for (int record_length : {matrix_length, StatusCell::record_length, 1}) {
        if (offset + record_length > migr51.status_file_length) continue;
        RecordPair pair = open_record_pair(migr51.sys, other, record_length);
        for (; offset + record_length <= migr51.status_file_length; offset += record_length) {
            if (!each(pair, static_cast<int32_t>(offset / record_length + 1))) return false;
        }
    }
    return true;
}

// After column p the progress line shows p x F, the product not rounded to
// single precision before the integer rounding; the only column of a
// publisher file with one publisher completes it.
int16_t progress_after(Migr51& migr51, int column) {
    if (migr51.last_publisher_index == 0) return 99;
    return nearest_integer(column * double{migr51.progress_factor});
}

void read_status_file(Migr51& migr51) {
    StatusFilePart part = read_matrix_part(migr51.sys, release50_status_file_name);
    migr51.status_matrix = std::move(part.matrix);
    migr51.status_file_length = part.length;
}

// The marked matrix part, then the rest of STATUS.DAT as it is.
void write_status_matrix(Migr51& migr51) {
    System& sys = migr51.sys;
    DraftContents contents{
        migr51.status_matrix, release50_status_file_name,
        std::max(migr51.status_file_length, static_cast<int64_t>(migr51.status_matrix.size()))};
    start_draft(migr51, status_file_draft, StatusCell::record_length, contents);
    if (!migr51.status_matrix.empty()) sys.records.write_record_images(2, 1, migr51.status_matrix);
    each_record_past_the_matrix(migr51, status_file_draft, [&](const RecordPair& pair, int32_t n) {
        sys.records.read_record(3, n);
        write_whole_record(sys, pair.other, n, sys.records.field_view(pair.status_file));
        return true;
    });
    put_in_place(sys, 2, status_file_draft, StatusCell::file_name);
    migr51.draft_in_progress.clear();
    // The set is durable with STAT.DAT's name; a deletion lost in a cut
    // leaves STATUS.DAT beside it, as the other inputs are left.
    delete_replaced_input(sys, release50_status_file_name);
}

void mark_summary_cells(Migr51& migr51) {
    for (int column = 0; column <= last_scanned_column(migr51); ++column) {
        mark_publisher_column(migr51, column);
    }
}

// Whether STAT.DAT is exactly what the conversion makes of STATUS.DAT: the
// same length and the same bytes.
bool status_file_is_converted(Migr51& migr51) {
    System& sys = migr51.sys;
    StatusFilePart converted = read_matrix_part(sys, StatusCell::file_name);
    int64_t length =
        std::max(migr51.status_file_length, static_cast<int64_t>(migr51.status_matrix.size()));
    if (converted.length != length || converted.matrix != migr51.status_matrix) return false;
    bool same = each_record_past_the_matrix(
        migr51, StatusCell::file_name, [&](const RecordPair& pair, int32_t n) {
            return read_whole_record(sys, pair.status_file, n) ==
                   read_whole_record(sys, pair.other, n);
        });
    sys.records.close_all_files();
    return same;
}

// A run cut short after STAT.DAT took its name leaves STATUS.DAT behind. It
// is deleted when its marked copy is exactly that STAT.DAT; a STAT.DAT of
// another origin leaves STATUS.DAT alone.
void finish_status_matrix(Migr51& migr51) {
    System& sys = migr51.sys;
    clear_leftovers(sys, [&] {
        for (const char* name : status_conversion.made_from) {
            if (!sys.files.probe_file(name)) return;
        }
        read_last_item_index(migr51);
        read_last_publisher_index(migr51);
        read_status_file(migr51);
        mark_summary_cells(migr51);
        if (status_file_is_converted(migr51)) delete_durably(sys, release50_status_file_name);
    });
}

}  // namespace

void conversion_run(Migr51& migr51) {
    opening_screen(migr51);
    item_file_step(migr51);
    publisher_detail_step(migr51);
    status_matrix_step(migr51);
    closing_lines(migr51);
}

void opening_screen(Migr51& migr51) {
    Console& console = migr51.sys.console;
    console.clear_screen();
    console.print_text("This program changes the format of 3 files used by the LURA");
    console.print_line(" program, version");
    console.print_line("5.0 to those needed by version 5.1.");
    console.print_line();
    console.print_text("Put the LURA data disk in the default drive (flopy) or ");
    console.print_line("make the LURA");
    console.print_line("subdirectory the default (hard drive).");
    console.print_line();
    console.print_line("Then hit any key to continue.");
    console.wait_for_any_key();
    console.clear_screen();
}

void item_file_step(Migr51& migr51) {
    System& sys = migr51.sys;
    if (sys.files.probe_file(new_items)) {
        sys.console.print_line("The first file, POEMS.DAT, has previously been converted.");
        finish_item_file(migr51);
        return;
    }
    check_inputs(migr51, item_conversion.made_from);
    put_problem_trap(migr51, reading_lura50_problem);
    read_release50_item_file(migr51);
    write_item_file(migr51);
    sys.console.print_line("The POEM.DAT file has been converted to the POEMS.DAT file.");
    sys.console.print_line("The original POEM.DAT file has been deleted.");
}

void publisher_detail_step(Migr51& migr51) {
    System& sys = migr51.sys;
    sys.console.print_line();
    if (!sys.files.probe_file(old_details)) {
        if (!sys.files.probe_file(new_details)) missing_pubamp_lines(migr51);
        sys.console.print_line("The second file, PUBAMP.DAT, has previously been converted.");
        return;
    }
    read_release50_detail_file(migr51);
    write_detail_file(migr51);
    sys.console.print_line("The PUBAMP.DAT file has been converted to the PUBSAMP.DAT file.");
    sys.console.print_line("The original PUBAMP.DAT file has been deleted.");
}

void status_matrix_step(Migr51& migr51) {
    System& sys = migr51.sys;
    Console& console = sys.console;
    if (sys.files.probe_file(StatusCell::file_name)) {
        console.print_line();
        console.print_line("The STATUS.DAT file has already been converted to the STAT.DAT file.");
        finish_status_matrix(migr51);
        return;
    }
    // Step 1 made no checks when POEMS.DAT was there already.
    check_inputs(migr51, status_conversion.made_from);
    console.move_cursor(10, 1);
    console.print_line("The STATUS.DAT file is being modified to summarize the number of");
    console.print_line("publishers who have published your writings.");
    console.move_cursor(15, 5, 0);
    console.print_text("% completed:  0");
    put_problem_trap(migr51, reading_poems_problem);
    read_last_item_index(migr51);
    put_problem_trap(migr51, reading_pub_problem);
    read_last_publisher_index(migr51);
    put_problem_trap(migr51, status_file_problem);
    read_status_file(migr51);
    if (migr51.last_publisher_index != 0) {
        migr51.progress_factor = 99.0f / static_cast<float>(migr51.last_publisher_index);
    }
    for (int column = 0; column <= last_scanned_column(migr51); ++column) {
        // Where the scan of every item row puts the cursor.
        if (migr51.last_item_index >= 0) console.move_cursor(15, 18, 0);
        mark_publisher_column(migr51, column);
        migr51.percentage_shown = progress_after(migr51, column);
        console.print_number_field(migr51.percentage_shown, 2);
    }
    write_status_matrix(migr51);
    console.clear_screen();
    console.print_line("The STATUS.DAT file has been converted to the STAT.DAT file.");
}

void closing_lines(Migr51& migr51) {
    Console& console = migr51.sys.console;
    console.print_line();
    console.print_text("The conversion has been completed.  You can now run");
    console.print_line(" version 5.1 of LURA.");
    console.print_line();
    migr51.sys.end_program();
}

void check_inputs(Migr51& migr51, const std::array<const char*, 3>& names) {
    for (const char* name : names) {
        if (*name == '\0') continue;
        if (migr51.sys.files.probe_file(name)) continue;
        migr51.missing_file_name = name;
        missing_file_message(migr51);
    }
}

void missing_file_message(Migr51& migr51) {
    Console& console = migr51.sys.console;
    console.print_text("The ");
    console.print_text(migr51.missing_file_name);
    console.print_text(" file in not in the default directory.  Locate this ");
    console.print_line("file and");
    console.print_line("rerun this program.");
    console.print_line();
    console.print_line("Hit any key to exit this program.");
    console.wait_for_any_key();
    migr51.sys.end_program(exit_failed);
}

void missing_pubamp_lines(Migr51& migr51) {
    Console& console = migr51.sys.console;
    console.print_text("The PUBAMP.DAT file in not in the default directory.  Locate this");
    console.print_line(" file and");
    console.print_line("rerun this program.");
    console.print_line();
    console.print_line("Hit any key to exit this program.");
    console.wait_for_any_key();
    migr51.sys.end_program(exit_failed);
}

void put_problem_trap(Migr51& migr51, const Text& message) {
    migr51.sys.set_error_trap([&migr51, message] { problem_screen(migr51, message); });
}

void problem_screen(Migr51& migr51, const Text& message) {
    discard_draft(migr51.sys, migr51.draft_in_progress);
    Console& console = migr51.sys.console;
    console.clear_screen();
    console.print_line(message);
    console.print_line();
    console.print_line("Hit any key to abort this program.");
    console.wait_for_any_key();
    migr51.sys.end_program(exit_failed);
}

}  // namespace lura
