/*
 * Builds a data set in memory, then writes it to drive C:. The caller's items and cells are
 * appended to the base set, and write_data_set turns the sum into files. That call also writes a
 * PUB.DAT with numbered names, so the one with the names below must be written after it.
 */
#include "tests/lura-data/writers_set.h"

namespace lura::lura_data_test {

Text packed(int year, int month, int day) {
    // The year's low byte comes first: 1993 is 0x07C9, so 2 November 1993 gives 11, 2, 0xC9, 0x07.
    return migr51_test::bytes({month, day, year & 0xFF, year >> 8});
}

namespace {

// "Café Nocturne" and "Revue Élan" hold the CP437 letters 0x82 and 0x90.
migr51_test::DataSet writers_set() {
    migr51_test::DataSet set;
    set.items = {{"The Raven Again", 0},
                 {"Caf\x82 Nocturne", 7},
                 {"Winter Letters", 12},
                 {"Never Sent", 30}};
    set.last_publisher_index = 3;
    set.cells = {
        {0, 162, 0, packed(1993, 11, 2)},
        {7, 162, 0, packed(1994, 1, 15)},
        {12, 162, 0, packed(1995, 2, 1)},
        {30, 162, 0, packed(1995, 6, 1)},
        {0, 0, 3, packed(1993, 11, 20)},
        {0, 1, 6, packed(1994, 3, 5)},
        {7, 0, 2, packed(1994, 3, 5)},
        {7, 2, 6, packed(1995, 4, 10)},
        {12, 1, 1, packed(1995, 2, 14)},
        {5, 2, 6, packed(1994, 6, 1)},   // row 5 is no item's
        {12, 4, 6, packed(1995, 3, 1)},  // column 4 is no publisher's
        {30, 1, 0, "NONE"},              // empty
    };
    return set;
}

Text writers_pub_dat() {
    // The 3 is the index of the last of the four names and must agree with last_publisher_index.
    Text file = encode_int16(3) + spaces(61);
    for (const char* name : {"The Paris Review", "Ploughshares", "Revue \x90lan", "Grain"}) {
        file += fixed_text(name, 60) + "Y" + encode_int16(0);
    }
    return file;
}

}  // namespace

void write_writers_set(const test::TempDrives& drives,
                       const std::vector<migr51_test::Item>& more_items,
                       const std::vector<migr51_test::Cell>& more_cells) {
    migr51_test::DataSet set = writers_set();
    set.items.insert(set.items.end(), more_items.begin(), more_items.end());
    // Cells are applied in order, so an added cell replaces one of the set's at the same row and
    // column.
    set.cells.insert(set.cells.end(), more_cells.begin(), more_cells.end());
    migr51_test::write_data_set(drives, set);
    drives.write_file('C', "PUB.DAT", writers_pub_dat());
}

}  // namespace lura::lura_data_test
