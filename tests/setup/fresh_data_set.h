// The five release-6 files exactly as a data-file initialization leaves them,
// and the check of a directory against them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/release6.h"
#include "tests/support/test_system.h"

namespace lura::fresh_data_set {

// The dates of one run, each as its record stores it.
struct RunDates {
    Text item_date;      // packed
    Text reminder_date;  // YYYYMM-DD
    Text cell_date;      // packed
};

// Takes the date as MM-DD-YYYY: for "03-05-2027" the reminder date is "202703-05". The item and
// the status cells share the packed form of the same day.
inline RunDates dates_of(const Text& date_text) {
    return {packed_date(date_text), reminder_date(date_text), packed_date(date_text)};
}

inline Text joined(const std::vector<Text>& records) {
    Text bytes;
    for (const Text& record : records) bytes += record;
    return bytes;
}

// A header and one item, each 92 bytes, make 184 bytes; the backup test cuts a rewritten file at
// that offset.
inline Text item_file(const RunDates& dates) {
    return joined({HeaderRecord{}.encode(92), test_item(dates.item_date).encode()});
}

inline Text publisher_file() {
    return joined({HeaderRecord{}.encode(63), test_publisher().encode()});
}

inline Text detail_file() {
    Text bytes;
    // 215 spaces and 20 characters of text fill one 235-byte record, and all 162 records are
    // alike.
    for (int p = 0; p < 162; ++p) bytes += spaces(215) + "0NONE0NONE0000000   ";
    return bytes;
}

inline Text reminder_file(const RunDates& dates) {
    HeaderRecord header;
    header.value = 1;
    return joined({header.encode(69), sample_reminder(dates.reminder_date).encode()});
}

// Each cell is 6 bytes, two NULs and "NONE". The explicit length 2 is needed, as a literal taken
// as a C string would end at its first NUL.
inline Text empty_cells(int count) {
    Text bytes;
    for (int cell = 0; cell < count; ++cell) bytes += Text("\0\0", 2) + "NONE";
    return bytes;
}

inline Text status_matrix(const RunDates& dates) {
    Text bytes = empty_cells(32763);
    const Text dated_cell = Text("\0\0", 2) + dates.cell_date;
    // Record numbers count from 1, so record 163 starts at byte 6 * 162 = 972. The replacement
    // must be 6 bytes long, or every later cell would shift and the file would no longer be 6 *
    // 32763 = 196578 bytes.
    for (int record : {163, 32437}) bytes.replace(6 * (record - 1), 6, dated_cell);
    return bytes;
}

// Where two files first differ, record by record; empty when they are equal.
inline std::string first_difference(const std::string& actual, const std::string& expected,
                                    int record_length) {
    // Equal files must leave here: the loop below ends only at a difference.
    if (actual == expected) return {};
    size_t length = static_cast<size_t>(record_length);
    size_t at = 0;
    // Both offsets are clamped because compare throws when a position lies past the end. A file
    // that is too short then compares as empty: 92 bytes against 184, with records of 92, differ
    // in record 2.
    while (actual.compare(std::min(at, actual.size()), length, expected,
                          std::min(at, expected.size()), length) == 0) {
        at += length;
    }
    return "first difference in record " + std::to_string(at / length + 1) + " of a file of " +
           std::to_string(actual.size()) + " bytes (expected " + std::to_string(expected.size()) +
           ")";
}

// Looks at these five files only; others in the directory, such as NAME.DAT, pass unnoticed.
// Comparing the difference text with "" makes a failure name one record instead of printing whole
// files.
inline void expect_fresh_data_set(const test::TempDrives& drives, const RunDates& dates) {
    struct Expected {
        const char* name;
        Text bytes;
        int record_length;
    };
    for (const Expected& file :
         {Expected{"POEM6.DAT", item_file(dates), 92}, Expected{"PUB.DAT", publisher_file(), 63},
          Expected{"PUBAMP6.DAT", detail_file(), 235},
          Expected{"REMIND.DAT", reminder_file(dates), 69},
          Expected{"STAT.DAT", status_matrix(dates), 6}}) {
        EXPECT_EQ(
            first_difference(drives.read_file('C', file.name), file.bytes, file.record_length), "")
            << file.name;
    }
}

}  // namespace lura::fresh_data_set
