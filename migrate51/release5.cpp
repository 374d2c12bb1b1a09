/*
 * Translates item and publisher detail records between fixed-width bytes and structs, and turns
 * release-5.0 structs into release-5.1 ones. The bytes carry no field marks, so the encode and
 * decode of a record must keep the same fields, order and widths. A conversion runs from the old
 * decode through a converted_ function to the new encode. The remaining functions turn zero-based
 * indexes into one-based record numbers.
 */
#include "migrate51/release5.h"

#include "console/text/field_reader.h"

namespace lura {

// Entry 0 is record 2. For the last index N the result is also the record count with the header: N
// = 4 gives 6.
int32_t entry_record_number(int entry) { return entry + 2; }

Text ItemRecord50::encode() const {
    return fixed_text(title, 60) + fixed_text(dropped_byte, 1) + encode_int16(item_row);
}

ItemRecord50 ItemRecord50::decode(const Text& record) {
    FieldReader fields(record);
    ItemRecord50 item;
    item.title = fields.text(60);
    // Read although the conversion drops it: without this step item_row would start one byte
    // early.
    item.dropped_byte = fields.text(1);
    item.item_row = fields.integer();
    return item;
}

Text ItemRecord51::encode() const {
    return fixed_text(title, 60) + fixed_text(item_date, 4) + fixed_text(second_item_date, 4) +
           encode_int16(item_row);
}

ItemRecord51 ItemRecord51::decode(const Text& record) {
    FieldReader fields(record);
    ItemRecord51 item;
    item.title = fields.text(60);
    item.item_date = fields.text(4);
    item.second_item_date = fields.text(4);
    item.item_row = fields.integer();
    return item;
}

ItemRecord51 converted_item(const ItemRecord50& item, const Text& item_date) {
    // The old record holds no date, so the caller supplies it; dropped_byte ends here.
    return ItemRecord51{item.title, item_date, no_date, item.item_row};
}

int32_t detail_record_number(int publisher_index) { return publisher_index + 1; }

Text PublisherDetailRecord50::encode() const {
    return fixed_text(detail_field_1, 40) + fixed_text(detail_field_2, 40) +
           fixed_text(detail_field_3, 30) + fixed_text(detail_field_4, 30) +
           fixed_text(detail_field_5, 30);
}

PublisherDetailRecord50 PublisherDetailRecord50::decode(const Text& record) {
    FieldReader fields(record);
    PublisherDetailRecord50 detail;
    detail.detail_field_1 = fields.text(40);
    detail.detail_field_2 = fields.text(40);
    detail.detail_field_3 = fields.text(30);
    detail.detail_field_4 = fields.text(30);
    detail.detail_field_5 = fields.text(30);
    return detail;
}

Text PublisherDetailRecord51::encode() const {
    // A 40-byte field 1 grows to 65 here, which with the 5 new bytes takes the record from 170 to
    // 200.
    return fixed_text(detail_field_1, 65) + fixed_text(detail_field_2, 40) +
           fixed_text(detail_field_3, 30) + fixed_text(detail_field_4, 30) +
           fixed_text(detail_field_5, 30) + fixed_text(detail_field_6, 5);
}

PublisherDetailRecord51 PublisherDetailRecord51::decode(const Text& record) {
    FieldReader fields(record);
    PublisherDetailRecord51 detail;
    detail.detail_field_1 = fields.text(65);
    detail.detail_field_2 = fields.text(40);
    detail.detail_field_3 = fields.text(30);
    detail.detail_field_4 = fields.text(30);
    detail.detail_field_5 = fields.text(30);
    detail.detail_field_6 = fields.text(5);
    return detail;
}

PublisherDetailRecord51 converted_detail(const PublisherDetailRecord50& detail) {
    return PublisherDetailRecord51{detail.detail_field_1, detail.detail_field_2,
                                   detail.detail_field_3, detail.detail_field_4,
                                   detail.detail_field_5, "0NONE"};
}

int32_t date_cell_record(int item_row) {
    // The date cell closes its row of 163 cells: row 2 gives 163 x 2 + 163 = 489.
    return status_cell_record(item_row, StatusCell::date_column);
}

int32_t summary_cell_record(int column) {
    // Row 198 starts at 198 x 163 + 1 = 32275, so column 3 gives 32278.
    return status_cell_record(StatusCell::summary_row, column);
}

}  // namespace lura
