// Options E and F end here: a fresh release-6 data set in the current
// directory, after the data-disk prompt and the caution screen.
#include "formats/release6.h"
#include "setup/data_set_backup.h"
#include "setup/lurai.h"

namespace lura {

namespace {

constexpr int data_channel = 1;
// The matrix rows carry the progress from 2 to 100 %.
constexpr float progress_per_row = 98.0f / 201.0f;

bool has_360k_floppies(const Lurai& lurai) {
    const Text& code = lurai.settings.computer_configuration_code;
    return code == "A" || code == "C";
}

void data_disk_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.print_line("Replace the LURA PROGRAM disk with a blank, formatted disk.");
    console.print_line("This will be your LURA DATA disk.");
    console.print_line("When you have inserted the new DATA disk, hit any key to continue.");
    single_key_choice(lurai);
}

// The old STATUS.DAT counts, STAT.DAT does not: a release-5.0 data set is
// worth a warning, and these are the names the check has always used.
bool data_files_present(Lurai& lurai) {
    for (const char* name : {"poem6.dat", "pub.dat", "pubamp6.dat", "status.dat", "remind.dat"}) {
        lurai.sys.records.close_all_files();
        if (lurai.sys.files.probe_file(name)) return true;
    }
    return false;
}

// Returns when the user chooses to go on; N ends the program.
void caution_screen(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.tab_to_column(34);
    console.set_colours(16, 7);
    console.print_line("CAUTION");
    console.set_colours(7, 0);
    console.print_text("You already have some LURA database files.  This program will now ");
    console.print_line("intializate");
    console.print_text("these files.  In so doing, it eliminates any data you have already");
    console.print_line(" inserted");
    console.print_line("in them.  Do you want to continue this program (Y or N)?");
    single_key_choice_among(lurai, "YN");
    if (lurai.current_key == "N") program_end(lurai);
}

// Each data file goes through channel 1 with one field over the whole record.
Field open_data_file(Lurai& lurai, const Text& name, int record_length) {
    lurai.sys.records.open_record_file(data_channel, name, record_length);
    return lurai.sys.records.map_fields(data_channel, {record_length})[0];
}

void write_data_record(Lurai& lurai, const Field& field, int32_t record_number,
                       const Text& record) {
    lurai.sys.records.set_field(field, record);
    lurai.sys.records.write_record(data_channel, record_number);
}

// On the disk before the program goes on: a write that fails late still
// reaches the write-failure screen, and a finished data set survives a power
// cut.
void close_data_file(Lurai& lurai) {
    lurai.sys.records.sync_record_file(data_channel);
    lurai.sys.records.close_files({data_channel});
}

void write_item_file(Lurai& lurai) {
    Field record = open_data_file(lurai, ItemRecord::file_name, ItemRecord::record_length);
    write_data_record(lurai, record, 1, HeaderRecord{}.encode(ItemRecord::record_length));
    Text today = packed_date(lurai.sys.current_date_text());
    write_data_record(lurai, record, 2, test_item(today).encode());
    close_data_file(lurai);
}

void write_publisher_file(Lurai& lurai) {
    Field record =
        open_data_file(lurai, PublisherRecord::file_name, PublisherRecord::record_length);
    write_data_record(lurai, record, 1, HeaderRecord{}.encode(PublisherRecord::record_length));
    write_data_record(lurai, record, 2, test_publisher().encode());
    close_data_file(lurai);
}

void write_publisher_detail_file(Lurai& lurai) {
    Field record = open_data_file(lurai, PublisherDetailRecord::file_name,
                                  PublisherDetailRecord::record_length);
    Text fresh = PublisherDetailRecord{}.encode();
    for (int number = 1; number <= PublisherDetailRecord::publisher_count; ++number) {
        write_data_record(lurai, record, number, fresh);
    }
    close_data_file(lurai);
}

void write_reminder_file(Lurai& lurai) {
    Field record = open_data_file(lurai, ReminderRecord::file_name, ReminderRecord::record_length);
    HeaderRecord header;
    header.value = 1;
    write_data_record(lurai, record, 1, header.encode(ReminderRecord::record_length));
    Text today = reminder_date(lurai.sys.current_date_text());
    write_data_record(lurai, record, 2, sample_reminder(today).encode());
    close_data_file(lurai);
}

int16_t row_progress(int row) { return nearest_integer(2 + row * double{progress_per_row}); }

// A value already on the screen is not printed again: that print would
// change nothing, and a print first sends the row's writes to the disk.
void show_progress(Lurai& lurai, int row) {
    if (row > 0 && row_progress(row) == row_progress(row - 1)) return;
    lurai.sys.console.move_cursor(5, 18, 0);
    lurai.sys.console.print_number_field(row_progress(row), 3);
}

void write_status_matrix(Lurai& lurai) {
    Field record = open_data_file(lurai, StatusCell::file_name, StatusCell::record_length);
    // A write leaves the buffer as it was: the empty cell is put in it once.
    lurai.sys.records.set_field(record, StatusCell{}.encode());
    for (int row = 0; row < StatusCell::rows; ++row) {
        show_progress(lurai, row);
        lurai.sys.records.write_records(data_channel, status_cell_record(row, 0),
                                        StatusCell::columns);
    }
    // The date is read again, so a run that passes midnight dates these two
    // cells with the later day.
    StatusCell dated;
    dated.cell_date = packed_date(lurai.sys.current_date_text());
    write_data_record(lurai, record, status_cell_record(0, StatusCell::date_column),
                      dated.encode());
    write_data_record(lurai, record,
                      status_cell_record(StatusCell::summary_row, StatusCell::date_column),
                      dated.encode());
}

[[noreturn]] void generate_data_files(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    put_write_failure_trap(lurai);
    console.print_line("The data files are being generated.  This can take several minutes.");
    lurai.sys.records.close_all_files();
    // The set the caution screen warned of goes into a backup first; a
    // backup that fails ends here, with nothing replaced.
    std::optional<DataSetBackup> backup = back_up_data_set(lurai.sys, std::time(nullptr));
    write_item_file(lurai);
    write_publisher_file(lurai);
    console.move_cursor(5, 5, 0);
    console.print_line("% completed:   1");
    write_publisher_detail_file(lurai);
    write_reminder_file(lurai);
    console.move_cursor(5, 20, 0);
    console.print_line("2");
    write_status_matrix(lurai);
    // STAT.DAT is left for the program end to close; it and the names of the
    // new files reach the disk first.
    lurai.sys.records.sync_record_file(data_channel);
    lurai.sys.files.sync_directory_of(StatusCell::file_name);
    if (backup) record_fresh_set(lurai.sys, *backup);
    program_end(lurai);
}

}  // namespace

void data_file_initialization(Lurai& lurai) {
    lurai.sys.records.close_all_files();
    if (has_360k_floppies(lurai)) data_disk_prompt(lurai);
    if (data_files_present(lurai)) caution_screen(lurai);
    generate_data_files(lurai);
}

}  // namespace lura
