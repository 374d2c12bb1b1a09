// The data files of releases 5.0 and 5.1: the item files POEM.DAT and
// POEMS.DAT, the publisher detail files PUBAMP.DAT and PUBSAMP.DAT, and the
// cells of the status matrix STATUS.DAT that the converter reads and marks.
// The header records of the item files and of PUB.DAT, the status cell and
// the matrix numbering are those of release 6 (release6.h). Date fields are
// carried as their four bytes, never interpreted.
#pragma once

#include <cstdint>

#include "console/text/text.h"
#include "setup/release6.h"

namespace lura {

// Entry e, counted from 0, of an item file or of PUB.DAT: the entries follow
// the header record, whose value is the last index.
int32_t entry_record_number(int entry);

// POEM.DAT, records 2 to last item index + 2. Record 1 is a HeaderRecord.
struct ItemRecord50 {
    static constexpr char file_name[] = "POEM.DAT";
    static constexpr int record_length = 63;

    Text title;         // 60
    Text dropped_byte;  // 1, not carried into release 5.1
    int16_t item_row = 0;

    Text encode() const;
    static ItemRecord50 decode(const Text& record);
};

// POEMS.DAT, records 2 to last item index + 2. Record 1 is a HeaderRecord:
// the release-5.0 header followed by 7 spaces.
struct ItemRecord51 {
    static constexpr char file_name[] = "POEMS.DAT";
    static constexpr int record_length = 70;

    Text title;                       // 60
    Text item_date = no_date;         // 4
    Text second_item_date = no_date;  // 4
    int16_t item_row = 0;

    Text encode() const;
    static ItemRecord51 decode(const Text& record);
};

// The release-5.1 item record of a release-5.0 item whose item date is the
// cell date of its date cell.
ItemRecord51 converted_item(const ItemRecord50& item, const Text& item_date);

// Both detail files hold one record per publisher slot and no header: record
// p + 1 belongs to publisher index p.
constexpr int publisher_slot_count = 162;
int32_t detail_record_number(int publisher_index);

// PUBAMP.DAT.
struct PublisherDetailRecord50 {
    static constexpr char file_name[] = "PUBAMP.DAT";
    static constexpr int record_length = 170;

    Text detail_field_1;  // 40
    Text detail_field_2;  // 40
    Text detail_field_3;  // 30
    Text detail_field_4;  // 30
    Text detail_field_5;  // 30

    Text encode() const;
    static PublisherDetailRecord50 decode(const Text& record);
};

// PUBSAMP.DAT.
struct PublisherDetailRecord51 {
    static constexpr char file_name[] = "PUBSAMP.DAT";
    static constexpr int record_length = 200;

    Text detail_field_1;            // 65, widened from 40
    Text detail_field_2;            // 40
    Text detail_field_3;            // 30
    Text detail_field_4;            // 30
    Text detail_field_5;            // 30
    Text detail_field_6 = "0NONE";  // 5, new in release 5.1

    Text encode() const;
    static PublisherDetailRecord51 decode(const Text& record);
};

// Detail field 1 is padded to its new width; detail field 6 is "0NONE".
PublisherDetailRecord51 converted_detail(const PublisherDetailRecord50& detail);

// STATUS.DAT, the release-5.0 status matrix: the layout of STAT.DAT.
inline constexpr char release50_status_file_name[] = "STATUS.DAT";
// A status value of 6: the publisher of the column has published the item
// of the row.
constexpr int16_t published_status = 6;
// Added once to the summary cell of every column that holds a 6.
constexpr int16_t summary_mark = 10;

// The cell whose cell date is the item date of item row k: 163 x k + 163.
int32_t date_cell_record(int item_row);
// The summary cell of publisher column c: 32275 + c (row 198).
int32_t summary_cell_record(int column);

}  // namespace lura
