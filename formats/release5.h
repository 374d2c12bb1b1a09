// The data files of releases 5.0 and 5.1: the item files POEM.DAT and
// POEMS.DAT, the publisher detail files PUBAMP.DAT and PUBSAMP.DAT, and the
// release-5.0 status matrix STATUS.DAT. The header records of the item files
// and of PUB.DAT, the status cell and the matrix numbering are those of
// release 6 (release6.h). Date fields are carried as their four bytes.
#pragma once

#include <cstdint>

#include "console/text/text.h"
#include "formats/release6.h"

namespace lura {

// Entry e, counted from 0, of an item file or of PUB.DAT: the entries follow
// the header record, whose value is the last index.
constexpr int32_t entry_record_number(int entry) { return entry + 2; }

// POEM.DAT, records 2 to last item index + 2. Record 1 is a HeaderRecord.
struct ItemRecord50 {
    static constexpr char file_name[] = "POEM.DAT";
    static constexpr int record_length = 63;

    Text title;
    Text dropped_byte;  // not carried into release 5.1
    int16_t item_row = 0;

    static const FieldTable<ItemRecord50, 3> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static ItemRecord50 decode(std::string_view record) { return decode_fields(record, fields); }
};

inline constexpr FieldTable<ItemRecord50, 3> ItemRecord50::fields{{
    {"item_title", 60, Encoding::text, &ItemRecord50::title},
    {"dropped_byte", 1, Encoding::bytes, &ItemRecord50::dropped_byte},
    {"item_row", &ItemRecord50::item_row},
}};
static_assert(total_width(ItemRecord50::fields) == ItemRecord50::record_length);

// POEMS.DAT, records 2 to last item index + 2. Record 1 is a HeaderRecord:
// the release-5.0 header followed by 7 spaces.
struct ItemRecord51 {
    static constexpr char file_name[] = "POEMS.DAT";
    static constexpr int record_length = 70;

    Text title;
    Text item_date = no_date;
    Text second_item_date = no_date;
    int16_t item_row = 0;

    static const FieldTable<ItemRecord51, 4> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static ItemRecord51 decode(std::string_view record) { return decode_fields(record, fields); }
};

inline constexpr FieldTable<ItemRecord51, 4> ItemRecord51::fields{{
    {"item_title", 60, Encoding::text, &ItemRecord51::title},
    {"item_date", date_field_width, Encoding::date, &ItemRecord51::item_date},
    {"second_item_date", date_field_width, Encoding::date, &ItemRecord51::second_item_date},
    {"item_row", &ItemRecord51::item_row},
}};
static_assert(total_width(ItemRecord51::fields) == ItemRecord51::record_length);

// Both detail files hold one record per publisher slot and no header: record
// p + 1 belongs to publisher index p.
constexpr int publisher_slot_count = PublisherRecord::publisher_count;

// PUBAMP.DAT.
struct PublisherDetailRecord50 {
    static constexpr char file_name[] = "PUBAMP.DAT";
    static constexpr int record_length = 170;

    Text detail_field_1;
    Text detail_field_2;
    Text detail_field_3;
    Text detail_field_4;
    Text detail_field_5;

    static const FieldTable<PublisherDetailRecord50, 5> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static PublisherDetailRecord50 decode(std::string_view record) {
        return decode_fields(record, fields);
    }
};

inline constexpr FieldTable<PublisherDetailRecord50, 5> PublisherDetailRecord50::fields{{
    {"detail_field_1", 40, Encoding::text, &PublisherDetailRecord50::detail_field_1},
    {"detail_field_2", 40, Encoding::text, &PublisherDetailRecord50::detail_field_2},
    {"detail_field_3", 30, Encoding::text, &PublisherDetailRecord50::detail_field_3},
    {"detail_field_4", 30, Encoding::text, &PublisherDetailRecord50::detail_field_4},
    {"detail_field_5", 30, Encoding::text, &PublisherDetailRecord50::detail_field_5},
}};
static_assert(total_width(PublisherDetailRecord50::fields) ==
              PublisherDetailRecord50::record_length);

// PUBSAMP.DAT.
struct PublisherDetailRecord51 {
    static constexpr char file_name[] = "PUBSAMP.DAT";
    static constexpr int record_length = 200;

    Text detail_field_1;  // widened from 40
    Text detail_field_2;
    Text detail_field_3;
    Text detail_field_4;
    Text detail_field_5;
    Text detail_field_6 = "0NONE";  // new in release 5.1

    static const FieldTable<PublisherDetailRecord51, 6> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static PublisherDetailRecord51 decode(std::string_view record) {
        return decode_fields(record, fields);
    }
};

inline constexpr FieldTable<PublisherDetailRecord51, 6> PublisherDetailRecord51::fields{{
    {"detail_field_1", 65, Encoding::text, &PublisherDetailRecord51::detail_field_1},
    {"detail_field_2", 40, Encoding::text, &PublisherDetailRecord51::detail_field_2},
    {"detail_field_3", 30, Encoding::text, &PublisherDetailRecord51::detail_field_3},
    {"detail_field_4", 30, Encoding::text, &PublisherDetailRecord51::detail_field_4},
    {"detail_field_5", 30, Encoding::text, &PublisherDetailRecord51::detail_field_5},
    {"detail_field_6", 5, Encoding::text, &PublisherDetailRecord51::detail_field_6},
}};
static_assert(total_width(PublisherDetailRecord51::fields) ==
              PublisherDetailRecord51::record_length);

// STATUS.DAT, the release-5.0 status matrix: the layout of STAT.DAT.
inline constexpr char release50_status_file_name[] = "STATUS.DAT";
// A status value of 6: the publisher of the column has published the item
// of the row.
constexpr int16_t published_status = 6;
// Added once to the summary cell of every column that holds a 6.
constexpr int16_t summary_mark = 10;

// The cell whose cell date is the item date of item row k: 163 x k + 163.
constexpr int32_t date_cell_record(int item_row) {
    return status_cell_record(item_row, StatusCell::date_column);
}
// The summary cell of publisher column c: 32275 + c (row 198).
constexpr int32_t summary_cell_record(int column) {
    return status_cell_record(StatusCell::summary_row, column);
}

}  // namespace lura
