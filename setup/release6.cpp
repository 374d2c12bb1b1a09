/*
 * Converts record structs to and from fixed-width byte strings. An encode() joins its fields at
 * set widths; the matching decode() walks the same widths in the same order through a FieldReader.
 * Nothing in the bytes marks a field, so a changed width or order must be made in both, and the
 * widths must still add up to the struct's record_length. The small factory functions fill the
 * sample records and leave other fields at their defaults.
 */
#include "setup/release6.h"

#include "console/text/field_reader.h"

namespace lura {

// Positions count from 1, so 1, 4 and 7 step over the two dashes. In "03-05-2027" the year 2027 is
// hex 07EB, stored low byte first.
Text packed_date(const Text& date_text) {
    int month = static_cast<int>(number_value(middle_part(date_text, 1, 2)));
    int day = static_cast<int>(number_value(middle_part(date_text, 4, 2)));
    auto year = static_cast<int16_t>(number_value(middle_part(date_text, 7, 4)));
    return character(month) + character(day) + encode_int16(year);
}

Text reminder_date(const Text& date_text) {
    // "03-05-2027" gives "2027" + "03-05", the 9 characters of ReminderRecord::date. With the year
    // in front, comparing two such texts as strings orders them by date.
    return middle_part(date_text, 7, 4) + left_part(date_text, 5);
}

Text HeaderRecord::encode(int record_length) const {
    // The integer takes 2 bytes, so for a POEM6.DAT header of 92 bytes the rest fills 90.
    return encode_int16(value) + fixed_text(rest, record_length - 2);
}

HeaderRecord HeaderRecord::decode(const Text& record) {
    FieldReader fields(record);
    HeaderRecord header;
    header.value = fields.integer();
    // Starts after the 2 integer bytes. The length asked for is 2 more than remains, so this
    // relies on middle_part stopping at the end.
    header.rest = middle_part(record, 3, static_cast<int>(record.size()));
    return header;
}

Text ItemRecord::encode() const {
    // 60 + 4 + 4 + 2 + 20 + 2 = 92 bytes.
    return fixed_text(title, 60) + fixed_text(item_date, 4) + fixed_text(second_item_date, 4) +
           encode_int16(item_value) + fixed_text(spare, 20) + encode_int16(item_row);
}

ItemRecord ItemRecord::decode(const Text& record) {
    FieldReader fields(record);
    ItemRecord item;
    item.title = fields.text(60);
    item.item_date = fields.text(4);
    item.second_item_date = fields.text(4);
    item.item_value = fields.integer();
    item.spare = fields.text(20);
    item.item_row = fields.integer();
    return item;
}

ItemRecord test_item(const Text& item_date) {
    ItemRecord item;
    item.title = "Test Poem #1";
    item.item_date = item_date;
    return item;
}

Text PublisherRecord::encode() const {
    return fixed_text(name, 60) + fixed_text(flag, 1) + encode_int16(value);
}

PublisherRecord PublisherRecord::decode(const Text& record) {
    FieldReader fields(record);
    PublisherRecord publisher;
    publisher.name = fields.text(60);
    publisher.flag = fields.text(1);
    publisher.value = fields.integer();
    return publisher;
}

PublisherRecord test_publisher() {
    PublisherRecord publisher;
    publisher.name = "Test Pub #1";
    publisher.flag = "Y";
    return publisher;
}

Text PublisherDetailRecord::encode() const {
    // 65 + 60 + 3 x 30 + 2 x 5 + 10 = 235 bytes.
    return fixed_text(detail_field_1, 65) + fixed_text(detail_field_2, 60) +
           fixed_text(detail_field_3, 30) + fixed_text(detail_field_4, 30) +
           fixed_text(detail_field_5, 30) + fixed_text(detail_field_6, 5) +
           fixed_text(detail_field_7, 5) + fixed_text(category_marks, 10);
}

PublisherDetailRecord PublisherDetailRecord::decode(const Text& record) {
    FieldReader fields(record);
    PublisherDetailRecord detail;
    detail.detail_field_1 = fields.text(65);
    detail.detail_field_2 = fields.text(60);
    detail.detail_field_3 = fields.text(30);
    detail.detail_field_4 = fields.text(30);
    detail.detail_field_5 = fields.text(30);
    detail.detail_field_6 = fields.text(5);
    detail.detail_field_7 = fields.text(5);
    detail.category_marks = fields.text(10);
    return detail;
}

Text StatusCell::encode() const { return encode_int16(status_value) + fixed_text(cell_date, 4); }

StatusCell StatusCell::decode(const Text& record) {
    FieldReader fields(record);
    StatusCell cell;
    cell.status_value = fields.integer();
    cell.cell_date = fields.text(4);
    return cell;
}

// Records count from 1: cell (0, 162) is record 163 and (1, 0) is 164. The last cell, (200, 162),
// is record 32763.
int status_cell_record(int row, int column) { return StatusCell::columns * row + column + 1; }

Text ReminderRecord::encode() const { return fixed_text(date, 9) + fixed_text(text, 60); }

ReminderRecord ReminderRecord::decode(const Text& record) {
    FieldReader fields(record);
    ReminderRecord reminder;
    reminder.date = fields.text(9);
    reminder.text = fields.text(60);
    return reminder;
}

// The date must already be in the reminder_date form, since encode() gives it only 9 bytes.
ReminderRecord sample_reminder(const Text& date) {
    ReminderRecord reminder;
    reminder.date = date;
    reminder.text = "Sample reminder.  To eliminate, use Option F.";
    return reminder;
}

}  // namespace lura
