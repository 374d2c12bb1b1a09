/*
 * Turns one DataSet into both the input files of a conversion and the output expected from it, so
 * that tests compare two views of the same description. The status matrix is the shared base:
 * cells are laid over an empty matrix, and the item dates in POEMS.DAT are read back from it. The
 * rest reads the screens a run shows and runs the program itself.
 */
#include "tests/migrate51/data_set50.h"

namespace lura::migr51_test {

namespace {

// 201 rows of 163 columns, column 162 being the date cell; at 6 bytes a cell the file has 196578
// bytes.
constexpr int matrix_cells = 201 * 163;

Text header_rest() { return "header of release 5.0" + spaces(40); }

int16_t last_item_index_of(const DataSet& set) {
    // A set value wins, even when it disagrees with the items, so a header can count entries the
    // file lacks. No items give -1.
    return set.last_item_index.value_or(static_cast<int16_t>(set.items.size() - 1));
}

Text detail_fields(int slot) {
    std::string n = std::to_string(slot);
    return fixed_text("Publisher " + n, 40) + fixed_text("Editor " + n, 40) +
           fixed_text("Street " + n, 30) + fixed_text("City " + n, 30) +
           fixed_text("Notes " + n, 30);
}

// The item date of an item: the cell date of its date cell.
Text item_date_of(const Text& matrix, const Item& item) {
    // A row outside the matrix has no cell here and gets a zero date. Row 200 still fits: its date
    // is the last 4 bytes of the matrix.
    if (item.item_row < 0 || item.item_row > 200) return Text(4, '\0');
    return matrix.substr(static_cast<size_t>(163 * item.item_row + 162) * 6 + 2, 4);
}

}  // namespace

DataSet sample_data_set() {
    Text march = bytes({3, 5, 0xEB, 0x07});
    Text december = bytes({12, 20, 0xEA, 0x07});
    DataSet set;
    set.items = {{"The Raven Again", 0}, {"Ode to a Floppy Disk", 1}};
    set.last_publisher_index = 2;
    // Row 198 holds the summary cells. Column 1 starts at 4 there, so the mark of 10 for the 6 in
    // row 1 makes it 14.
    set.cells = {{0, 162, 0, march},  {1, 162, 0, december}, {1, 1, 6, march},
                 {0, 0, 3, december}, {2, 2, 6, march},      {198, 1, 4, december},
                 {198, 0, 1, march},  {198, 162, 0, march}};
    return set;
}

Text bytes(std::initializer_list<int> codes) {
    Text text;
    for (int code : codes) text.push_back(static_cast<char>(code));
    return text;
}

Text cell_bytes(int16_t status_value, const Text& cell_date) {
    return encode_int16(status_value) + cell_date;
}

Text with_cell(Text matrix, int row, int column, int16_t status_value, const Text& cell_date) {
    // The date must be 4 bytes long, or every later cell shifts. Row 1, column 1 is cell 164 and
    // starts at byte 984.
    matrix.replace(static_cast<size_t>(163 * row + column) * 6, 6,
                   cell_bytes(status_value, cell_date));
    return matrix;
}

Text poem_dat(const DataSet& set) {
    Text file = encode_int16(last_item_index_of(set)) + header_rest();
    for (const Item& item : set.items) {
        file += fixed_text(item.title, 60) + "Y" + encode_int16(item.item_row);
    }
    return file;
}

Text pub_dat(const DataSet& set) {
    Text file = encode_int16(set.last_publisher_index) + spaces(61);
    // The index is inclusive: 2 gives three records, -1 only the header.
    for (int p = 0; p <= set.last_publisher_index; ++p) {
        file += fixed_text("Publisher " + std::to_string(p), 60) + "Y" + encode_int16(0);
    }
    return file;
}

Text pubamp_dat(const DataSet& set) {
    Text file;
    for (int slot = 1; slot <= set.detail_records; ++slot) file += detail_fields(slot);
    return file;
}

Text status_dat(const DataSet& set) {
    Text empty_cell = cell_bytes(0, "NONE");
    Text matrix;
    matrix.reserve(matrix_cells * 6);
    for (int i = 0; i < matrix_cells; ++i) matrix += empty_cell;
    // Later cells overwrite earlier ones at the same place.
    for (const Cell& cell : set.cells) {
        matrix = with_cell(matrix, cell.row, cell.column, cell.status_value, cell.cell_date);
    }
    return matrix;
}

Text poems_dat(const DataSet& set) {
    Text matrix = status_dat(set);
    // The 7 extra spaces bring the header to 70 bytes, the length of an item record here.
    Text file = encode_int16(last_item_index_of(set)) + header_rest() + spaces(7);
    for (const Item& item : set.items) {
        file += fixed_text(item.title, 60) + item_date_of(matrix, item) + "NONE" +
                encode_int16(item.item_row);
    }
    return file;
}

Text pubsamp_dat(const DataSet& set) {
    Text file;
    for (int slot = 1; slot <= 162; ++slot) {
        // Slots past the records in PUBAMP.DAT become zero bytes, but still get the new fields.
        // Each record grows from 170 to 200 bytes, 25 of them after the first field.
        Text old = slot <= set.detail_records ? detail_fields(slot) : Text(170, '\0');
        file += old.substr(0, 40) + spaces(25) + old.substr(40) + "0NONE";
    }
    return file;
}

void write_data_set(const TempDrives& drives, const DataSet& set) {
    drives.write_file('C', "POEM.DAT", poem_dat(set));
    drives.write_file('C', "PUB.DAT", pub_dat(set));
    drives.write_file('C', "PUBAMP.DAT", pubamp_dat(set));
    drives.write_file('C', "STATUS.DAT", status_dat(set));
}

std::vector<std::string> RecordingConsole::progress_values() const {
    std::vector<std::string> values;
    for (const auto& lines : shows) {
        const std::string& line = lines[14];
        // Searching backwards from position 0 matches only at the start of the line. The label
        // takes 16 characters and a space, so the value starts at index 17.
        if (line.rfind("    % completed:", 0) != 0) continue;
        std::string value = line.substr(17, 2);
        if (values.empty() || values.back() != value) values.push_back(value);
    }
    return values;
}

std::vector<std::string> screen_of(std::vector<std::string> lines) {
    lines.resize(Screen::rows);
    return lines;
}

HeadlessConsole::Check screen_is(std::vector<std::string> first_lines) {
    // The lines are captured by copy because the check runs after this function has returned.
    return [first_lines](const Screen& screen) {
        EXPECT_EQ(screen_lines(screen), screen_of(first_lines)) << screen_dump(screen);
    };
}

int run_migr51(Os& os, const TempDrives& drives) {
    HeadlessConsole console;
    console.keys(keys_of_a_run);
    FixedClock clock;
    System sys("MIGR5-1", console, os, drives.drives('C'), clock);
    Migr51 program(sys);
    return sys.run([&] { conversion_run(program); });
}

}  // namespace lura::migr51_test
