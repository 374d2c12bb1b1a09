// The release-6 data files: POEM6.DAT, PUB.DAT, PUBAMP6.DAT, STAT.DAT and
// REMIND.DAT. One record type per file, each turned into exactly one record of
// bytes by encode() and back by decode(). Written by the data-file
// initialization; shared with the converters.
#pragma once

#include <cstdint>

#include "console/text/text.h"

namespace lura {

// A date field is 4 bytes: a packed date or "NONE".
inline constexpr char no_date[] = "NONE";

// Both date forms take today's date as current_date_text gives it, "MM-DD-YYYY".
// Packed: month byte, day byte, the year as a 16-bit integer (03 05 EB 07).
Text packed_date(const Text& date_text);
// Reminder: year, month, "-", day (202703-05).
Text reminder_date(const Text& date_text);

// Record 1 of POEM6.DAT, PUB.DAT and REMIND.DAT: the last index (the reminder
// count in REMIND.DAT), then bytes that no program of ours reads. A file from
// an older release may hold other bytes there, so they are kept as they came.
struct HeaderRecord {
    int16_t value = 0;
    Text rest;  // bytes 3 to the record length; empty gives the spaces of a new file

    Text encode(int record_length) const;
    static HeaderRecord decode(const Text& record);
};

// POEM6.DAT, records 2 to last index + 2.
struct ItemRecord {
    static constexpr char file_name[] = "POEM6.DAT";
    static constexpr int record_length = 92;

    Text title;                       // 60
    Text item_date = no_date;         // 4, the cell date of the item's date cell
    Text second_item_date = no_date;  // 4
    int16_t item_value = 0;           // used only by the main program
    Text spare;                       // 20, spaces
    int16_t item_row = 0;             // the item's row of the status matrix

    Text encode() const;
    static ItemRecord decode(const Text& record);
};

// Record 2 of a new POEM6.DAT.
ItemRecord test_item(const Text& item_date);

// PUB.DAT, records 2 to last index + 2.
struct PublisherRecord {
    static constexpr char file_name[] = "PUB.DAT";
    static constexpr int record_length = 63;

    Text name;          // 60
    Text flag;          // 1, used only by the main program
    int16_t value = 0;  // used only by the main program

    Text encode() const;
    static PublisherRecord decode(const Text& record);
};

// Record 2 of a new PUB.DAT.
PublisherRecord test_publisher();

// PUBAMP6.DAT, no header: record p + 1 belongs to publisher index p.
// A default record is the one of a new file.
struct PublisherDetailRecord {
    static constexpr char file_name[] = "PUBAMP6.DAT";
    static constexpr int record_length = 235;
    static constexpr int publisher_count = 162;

    Text detail_field_1;              // 65
    Text detail_field_2;              // 60
    Text detail_field_3;              // 30
    Text detail_field_4;              // 30
    Text detail_field_5;              // 30
    Text detail_field_6 = "0NONE";    // 5
    Text detail_field_7 = "0NONE";    // 5
    Text category_marks = "0000000";  // 10: one mark per category slot 1-7, then spaces

    Text encode() const;
    static PublisherDetailRecord decode(const Text& record);
};

// STAT.DAT: the status matrix, one cell per record.
struct StatusCell {
    static constexpr char file_name[] = "STAT.DAT";
    static constexpr int record_length = 6;
    static constexpr int rows = 201;
    static constexpr int columns = 163;
    static constexpr int date_column = 162;  // its cell date is the item date of the row
    static constexpr int summary_row = 198;

    int16_t status_value = 0;
    Text cell_date = no_date;  // 4

    Text encode() const;
    static StatusCell decode(const Text& record);
};

// The record of cell (row, column), both from 0: 163 x row + column + 1.
int status_cell_record(int row, int column);

// REMIND.DAT, records 2 to reminder count + 1.
struct ReminderRecord {
    static constexpr char file_name[] = "REMIND.DAT";
    static constexpr int record_length = 69;

    Text date;  // 9, a reminder date
    Text text;  // 60

    Text encode() const;
    static ReminderRecord decode(const Text& record);
};

// Record 2 of a new REMIND.DAT.
ReminderRecord sample_reminder(const Text& date);

}  // namespace lura
