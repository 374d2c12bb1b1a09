#include "migrate51/migr51.h"

#include "console/system/durable_files.h"
#include "formats/conversions.h"
#include "formats/release5.h"
#include "formats/release6.h"

namespace lura {

namespace {

// Each output is written under a temporary name and takes its final name
// only once it is durable, so that a run cut short never leaves a partial
// file under a name that the next run takes for converted.
constexpr char item_file_draft[] = "POEMS.TMP";
constexpr char detail_file_draft[] = "PUBSAMP.TMP";
constexpr char status_file_draft[] = "STAT.TMP";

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

Text read_whole_record(System& sys, const Field& field, int32_t record_number) {
    sys.records.read_record(field.channel, record_number);
    return sys.records.field_text(field);
}

void write_whole_record(System& sys, const Field& field, int32_t record_number, const Text& image) {
    sys.records.set_field(field, image);
    sys.records.write_record(field.channel, record_number);
}

// Fills the record table with the release-5.1 item file: the header and one
// item record per entry, each item dated from its date cell.
void read_release50_item_file(Migr51& migr51) {
    System& sys = migr51.sys;
    Field item_field = open_whole_records(sys, 1, "POEM.DAT", ItemRecord50::record_length);
    HeaderRecord header = HeaderRecord::decode(read_whole_record(sys, item_field, 1));
    migr51.last_item_index = header.value;
    migr51.record_table = {header.encode(ItemRecord51::record_length)};
    Field cell_field =
        open_whole_records(sys, 3, release50_status_file_name, StatusCell::record_length);
    for (int entry = 0; entry <= migr51.last_item_index; ++entry) {
        ItemRecord50 item =
            ItemRecord50::decode(read_whole_record(sys, item_field, entry_record_number(entry)));
        migr51.item_row = item.item_row;
        StatusCell date_cell = StatusCell::decode(
            read_whole_record(sys, cell_field, date_cell_record(migr51.item_row)));
        migr51.record_table.push_back(converted_item(item, date_cell.cell_date).encode());
    }
    sys.records.close_all_files();
}

void write_item_file(Migr51& migr51) {
    System& sys = migr51.sys;
    put_problem_trap(migr51, writing_problem);
    remove_stale_file(sys, item_file_draft);
    Field field = open_whole_records(sys, 2, item_file_draft, ItemRecord51::record_length);
    for (size_t slot = 1; slot <= migr51.record_table.size(); ++slot) {
        write_whole_record(sys, field, static_cast<int32_t>(slot), migr51.record_table[slot - 1]);
    }
    put_in_place(sys, 2, item_file_draft, "POEMS.DAT");
    delete_durably(sys, "POEM.DAT");
}

// Whether POEMS.DAT begins with the records of the table.
bool item_file_holds_record_table(Migr51& migr51) {
    System& sys = migr51.sys;
    Field field = open_whole_records(sys, 2, "POEMS.DAT", ItemRecord51::record_length);
    bool same = true;
    for (size_t slot = 1; slot <= migr51.record_table.size() && same; ++slot) {
        same = read_whole_record(sys, field, static_cast<int32_t>(slot)) ==
               migr51.record_table[slot - 1];
    }
    sys.records.close_all_files();
    return same;
}

// A run cut short after POEMS.DAT took its name leaves POEM.DAT behind. It
// is deleted when it converts to exactly that POEMS.DAT; any other POEM.DAT
// is left alone.
void finish_item_file(Migr51& migr51) {
    System& sys = migr51.sys;
    clear_leftovers(sys, [&] {
        remove_stale_file(sys, item_file_draft);
        if (!sys.files.probe_file("POEM.DAT") ||
            !sys.files.probe_file(release50_status_file_name)) {
            return;
        }
        read_release50_item_file(migr51);
        if (item_file_holds_record_table(migr51)) delete_durably(sys, "POEM.DAT");
    });
}

void read_release50_detail_file(Migr51& migr51) {
    System& sys = migr51.sys;
    put_problem_trap(migr51, reading_pubamp_problem);
    Field field = open_whole_records(sys, 1, "PUBAMP.DAT", PublisherDetailRecord50::record_length);
    migr51.record_table.clear();
    for (int slot = 1; slot <= publisher_slot_count; ++slot) {
        PublisherDetailRecord50 detail =
            PublisherDetailRecord50::decode(read_whole_record(sys, field, slot));
        migr51.record_table.push_back(converted_detail(detail).encode());
    }
    sys.records.close_all_files();
}

// Written anew even where a PUBSAMP.DAT exists: PUBAMP.DAT is still there.
void write_detail_file(Migr51& migr51) {
    System& sys = migr51.sys;
    put_problem_trap(migr51, writing_problem);
    remove_stale_file(sys, detail_file_draft);
    Field field =
        open_whole_records(sys, 2, detail_file_draft, PublisherDetailRecord51::record_length);
    for (int slot = 1; slot <= publisher_slot_count; ++slot) {
        write_whole_record(sys, field, slot, migr51.record_table[static_cast<size_t>(slot - 1)]);
    }
    sys.records.sync_record_file(2);
    sys.records.close_files({2});
    // The old PUBSAMP.DAT goes only now; rename_file refuses an existing name.
    if (sys.files.probe_file("PUBSAMP.DAT")) sys.files.delete_files("PUBSAMP.DAT");
    sys.files.rename_file(detail_file_draft, "PUBSAMP.DAT");
    sys.files.sync_directory_of("PUBSAMP.DAT");
    delete_durably(sys, "PUBAMP.DAT");
}

// N from the header of POEMS.DAT.
void read_last_item_index(Migr51& migr51) {
    System& sys = migr51.sys;
    sys.records.close_all_files();
    Field item_field = open_whole_records(sys, 1, "POEMS.DAT", ItemRecord51::record_length);
    migr51.last_item_index = HeaderRecord::decode(read_whole_record(sys, item_field, 1)).value;
    sys.records.close_files({1});
}

// P from the header of PUB.DAT.
void read_last_publisher_index(Migr51& migr51) {
    System& sys = migr51.sys;
    Field publisher_field = open_whole_records(sys, 1, "PUB.DAT", PublisherRecord::record_length);
    migr51.last_publisher_index =
        HeaderRecord::decode(read_whole_record(sys, publisher_field, 1)).value;
    sys.records.close_all_files();
}

// The whole status file, whatever its length, as the marks are added to it
// in place.
Text read_status_matrix(System& sys, const Text& name) {
    sys.records.open_record_file(3, name, StatusCell::record_length);
    int64_t length = sys.records.file_length(3);
    sys.records.close_all_files();
    if (length == 0) return {};
    Field field = open_whole_records(sys, 3, name, static_cast<int>(length));
    Text matrix = read_whole_record(sys, field, 1);
    sys.records.close_all_files();
    return matrix;
}

// Adds the summary mark to a publisher column in which some item row holds
// a 6; its cell date stays as it was.
void mark_publisher_column(Migr51& migr51, int column) {
    migr51.found = column_published(migr51.status_matrix, column, migr51.last_item_index);
    if (migr51.found) mark_summary_cell(migr51.status_matrix, column);
}

// After column p the progress line shows p x F, the product not rounded to
// single precision before the integer rounding; the only column of a
// publisher file with one publisher completes it.
int16_t progress_after(Migr51& migr51, int column) {
    if (migr51.last_publisher_index == 0) return 99;
    return nearest_integer(column * double{migr51.progress_factor});
}

void write_status_matrix(Migr51& migr51) {
    System& sys = migr51.sys;
    remove_stale_file(sys, status_file_draft);
    if (migr51.status_matrix.empty()) {
        sys.records.open_record_file(2, status_file_draft, StatusCell::record_length);
    } else {
        int length = static_cast<int>(migr51.status_matrix.size());
        Field field = open_whole_records(sys, 2, status_file_draft, length);
        write_whole_record(sys, field, 1, migr51.status_matrix);
    }
    put_in_place(sys, 2, status_file_draft, StatusCell::file_name);
    delete_durably(sys, release50_status_file_name);
}

// A run cut short after STAT.DAT took its name leaves STATUS.DAT behind. It
// is deleted when its marked copy is exactly that STAT.DAT; a STAT.DAT of
// another origin leaves STATUS.DAT alone.
void finish_status_matrix(Migr51& migr51) {
    System& sys = migr51.sys;
    clear_leftovers(sys, [&] {
        remove_stale_file(sys, status_file_draft);
        for (const char* name : {release50_status_file_name, "POEMS.DAT", "PUB.DAT"}) {
            if (!sys.files.probe_file(name)) return;
        }
        read_last_item_index(migr51);
        read_last_publisher_index(migr51);
        migr51.status_matrix = read_status_matrix(sys, release50_status_file_name);
        for (int column = 0; column <= migr51.last_publisher_index; ++column) {
            mark_publisher_column(migr51, column);
        }
        if (read_status_matrix(sys, StatusCell::file_name) != migr51.status_matrix) return;
        delete_durably(sys, release50_status_file_name);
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
    if (sys.files.probe_file("POEMS.DAT")) {
        sys.console.print_line("The first file, POEMS.DAT, has previously been converted.");
        finish_item_file(migr51);
        return;
    }
    check_inputs(migr51, {"POEM.DAT", release50_status_file_name, "PUB.DAT"});
    put_problem_trap(migr51, reading_lura50_problem);
    read_release50_item_file(migr51);
    write_item_file(migr51);
    sys.console.print_line("The POEM.DAT file has been converted to the POEMS.DAT file.");
    sys.console.print_line("The original POEM.DAT file has been deleted.");
}

void publisher_detail_step(Migr51& migr51) {
    System& sys = migr51.sys;
    sys.console.print_line();
    if (!sys.files.probe_file("PUBAMP.DAT")) {
        if (!sys.files.probe_file("PUBSAMP.DAT")) missing_pubamp_lines(migr51);
        sys.console.print_line("The second file, PUBAMP.DAT, has previously been converted.");
        clear_leftovers(sys, [&] { remove_stale_file(sys, detail_file_draft); });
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
    check_inputs(migr51, {release50_status_file_name, "POEMS.DAT", "PUB.DAT"});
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
    migr51.status_matrix = read_status_matrix(sys, release50_status_file_name);
    if (migr51.last_publisher_index != 0) {
        migr51.progress_factor = 99.0f / static_cast<float>(migr51.last_publisher_index);
    }
    for (int column = 0; column <= migr51.last_publisher_index; ++column) {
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

void check_inputs(Migr51& migr51, std::initializer_list<const char*> names) {
    for (const char* name : names) {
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
    Console& console = migr51.sys.console;
    console.clear_screen();
    console.print_line(message);
    console.print_line();
    console.print_line("Hit any key to abort this program.");
    console.wait_for_any_key();
    migr51.sys.end_program(exit_failed);
}

}  // namespace lura
