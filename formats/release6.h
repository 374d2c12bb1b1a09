// The release-6 data files: POEM6.DAT, PUB.DAT, PUBAMP6.DAT, STAT.DAT and
// REMIND.DAT. One record type per file, each laid out by its table of
// fields; encode() gives exactly one record of bytes and decode() takes one
// back.
#pragma once

#include <cstdint>
#include <vector>

#include "console/text/text.h"
#include "formats/dates.h"
#include "formats/record_layout.h"

namespace lura {

// Record 1 of POEM6.DAT, PUB.DAT and REMIND.DAT (and of the release-5 item
// files): the last index (the reminder count in REMIND.DAT), then bytes that
// no program of ours reads. A file from an older release may hold other
// bytes there, so they are kept as they came.
struct HeaderRecord {
    int16_t value = 0;
    Text rest;  // bytes 3 to the record length; empty gives the spaces of a new file

    Text encode(int record_length) const;
    static HeaderRecord decode(std::string_view record);
    static std::vector<FieldSpec> field_specs(int record_length);
};

// POEM6.DAT, records 2 to last index + 2.
struct ItemRecord {
    static constexpr char file_name[] = "POEM6.DAT";
    static constexpr int record_length = 92;

    Text title;
    Text item_date = no_date;  // the cell date of the item's date cell
    Text second_item_date = no_date;
    int16_t item_value = 0;  // used only by the main program
    Text spare;              // spaces
    int16_t item_row = 0;    // the item's row of the status matrix

    static const FieldTable<ItemRecord, 6> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static ItemRecord decode(std::string_view record) { return decode_fields(record, fields); }
};

inline constexpr FieldTable<ItemRecord, 6> ItemRecord::fields{{
    {"item_title", 60, Encoding::text, &ItemRecord::title},
    {"item_date", date_field_width, Encoding::date, &ItemRecord::item_date},
    {"second_item_date", date_field_width, Encoding::date, &ItemRecord::second_item_date},
    {"item_value", &ItemRecord::item_value},
    {"spare", 20, Encoding::text, &ItemRecord::spare},
    {"item_row", &ItemRecord::item_row},
}};
static_assert(total_width(ItemRecord::fields) == ItemRecord::record_length);

// Record 2 of a new POEM6.DAT.
ItemRecord test_item(const Text& item_date);

// PUB.DAT, records 2 to last index + 2; the layout of every release.
struct PublisherRecord {
    static constexpr char file_name[] = "PUB.DAT";
    static constexpr int record_length = 63;
    // Publisher index p selects column p of the status matrix and record
    // p + 1 of the detail file.
    static constexpr int publisher_count = 162;

    Text name;
    Text flag;          // used only by the main program
    int16_t value = 0;  // used only by the main program

    static const FieldTable<PublisherRecord, 3> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static PublisherRecord decode(std::string_view record) { return decode_fields(record, fields); }
};

inline constexpr FieldTable<PublisherRecord, 3> PublisherRecord::fields{{
    {"publisher_name", 60, Encoding::text, &PublisherRecord::name},
    {"flag", 1, Encoding::text, &PublisherRecord::flag},
    {"value", &PublisherRecord::value},
}};
static_assert(total_width(PublisherRecord::fields) == PublisherRecord::record_length);

// Record 2 of a new PUB.DAT.
PublisherRecord test_publisher();

// PUBAMP6.DAT, no header: record p + 1 belongs to publisher index p.
// A default record is the one of a new file.
struct PublisherDetailRecord {
    static constexpr char file_name[] = "PUBAMP6.DAT";
    static constexpr int record_length = 235;
    static constexpr int publisher_count = PublisherRecord::publisher_count;

    Text detail_field_1;
    Text detail_field_2;  // widened from 40 to 60 characters in release 6
    Text detail_field_3;
    Text detail_field_4;
    Text detail_field_5;
    Text detail_field_6 = "0NONE";
    Text detail_field_7 = "0NONE";    // new in release 6
    Text category_marks = "0000000";  // one mark per category slot 1-7, then spaces

    static const FieldTable<PublisherDetailRecord, 8> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static PublisherDetailRecord decode(std::string_view record) {
        return decode_fields(record, fields);
    }
};

inline constexpr FieldTable<PublisherDetailRecord, 8> PublisherDetailRecord::fields{{
    {"detail_field_1", 65, Encoding::text, &PublisherDetailRecord::detail_field_1},
    {"detail_field_2", 60, Encoding::text, &PublisherDetailRecord::detail_field_2},
    {"detail_field_3", 30, Encoding::text, &PublisherDetailRecord::detail_field_3},
    {"detail_field_4", 30, Encoding::text, &PublisherDetailRecord::detail_field_4},
    {"detail_field_5", 30, Encoding::text, &PublisherDetailRecord::detail_field_5},
    {"detail_field_6", 5, Encoding::text, &PublisherDetailRecord::detail_field_6},
    {"detail_field_7", 5, Encoding::text, &PublisherDetailRecord::detail_field_7},
    {"category_marks", 10, Encoding::text, &PublisherDetailRecord::category_marks},
}};
static_assert(total_width(PublisherDetailRecord::fields) == PublisherDetailRecord::record_length);

// STAT.DAT (and STATUS.DAT of release 5.0): the status matrix, one cell per
// record.
struct StatusCell {
    static constexpr char file_name[] = "STAT.DAT";
    static constexpr int record_length = 6;
    static constexpr int rows = 201;
    static constexpr int columns = 163;
    static constexpr int date_column = 162;  // its cell date is the item date of the row
    static constexpr int summary_row = 198;

    int16_t status_value = 0;
    Text cell_date = no_date;

    static const FieldTable<StatusCell, 2> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static StatusCell decode(std::string_view record) { return decode_fields(record, fields); }
    // Nothing recorded: status value 0 and the cell date "NONE", as a new
    // matrix holds, or the zero bytes of a cell never written (past the end
    // of a short file, or skipped when a record after it was written).
    bool is_empty() const;
};

inline constexpr FieldTable<StatusCell, 2> StatusCell::fields{{
    {"status_value", &StatusCell::status_value},
    {"cell_date", date_field_width, Encoding::date, &StatusCell::cell_date},
}};
static_assert(total_width(StatusCell::fields) == StatusCell::record_length);

// The cell image, a whole record or the part of one a short file holds;
// what the file lacks reads as zero bytes.
bool is_empty_cell(std::string_view image);

// The record of cell (row, column), both from 0: 163 x row + column + 1.
// Inline: the scans of the matrix take it for every cell.
constexpr int status_cell_record(int row, int column) {
    return StatusCell::columns * row + column + 1;
}

// REMIND.DAT, records 2 to reminder count + 1.
struct ReminderRecord {
    static constexpr char file_name[] = "REMIND.DAT";
    static constexpr int record_length = 69;

    Text date;  // a reminder date
    Text text;

    static const FieldTable<ReminderRecord, 2> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static ReminderRecord decode(std::string_view record) { return decode_fields(record, fields); }
};

inline constexpr FieldTable<ReminderRecord, 2> ReminderRecord::fields{{
    {"reminder_date", reminder_date_width, Encoding::reminder_date, &ReminderRecord::date},
    {"reminder_text", 60, Encoding::text, &ReminderRecord::text},
}};
static_assert(total_width(ReminderRecord::fields) == ReminderRecord::record_length);

// Record 2 of a new REMIND.DAT.
ReminderRecord sample_reminder(const Text& date);

}  // namespace lura
