/*
 * Fixes the byte images of the release 6 records, the two stored forms of a date and the numbering
 * of the status matrix. Expected images are put together by hand from padded texts and the
 * constants below, then compared with what encode gives. Decoding the same bytes and checking
 * members, or encoding them again, covers the way back.
 */
#include "formats/release6.h"

#include <gtest/gtest.h>

namespace lura {
namespace {

const Text march_5_2027 = "03-05-2027";
// Month 3, day 5, then the year low byte first: EB 07 is 0x07EB = 2027.
const Text packed_march_5_2027("\x03\x05\xEB\x07", 4);
// The length is needed because the literal starts with a zero byte and would otherwise give an
// empty text.
const Text zero_integer("\0\0", 2);

TEST(DateForms, AreBuiltFromTheDateText) {
    EXPECT_EQ(packed_date(march_5_2027), packed_march_5_2027);
    EXPECT_EQ(packed_date("12-20-2026"), Text("\x0C\x14\xEA\x07", 4));
    // The reminder form puts the year first and keeps one hyphen, between month and day, which
    // makes nine characters.
    EXPECT_EQ(reminder_date(march_5_2027), "202703-05");
    EXPECT_EQ(reminder_date("12-20-2026"), "202612-20");
}

TEST(HeaderRecord, HoldsItsValueThenSpacesToTheRecordLength) {
    HeaderRecord header;
    header.value = 1;
    EXPECT_EQ(header.encode(69), Text("\x01\x00", 2) + spaces(67));
    EXPECT_EQ(HeaderRecord{}.encode(92), zero_integer + spaces(90));
}

TEST(HeaderRecord, KeepsTheBytesAfterTheValue) {
    // FF 7F is 0x7FFF, the largest signed two-byte value. The 61 bytes after it go into rest, so
    // encoding at the same length gives back the whole record.
    Text record = Text("\xFF\x7F", 2) + "older bytes" + spaces(50);
    HeaderRecord header = HeaderRecord::decode(record);
    EXPECT_EQ(header.value, 32767);
    EXPECT_EQ(header.rest, record.substr(2));
    EXPECT_EQ(header.encode(63), record);
}

TEST(ItemRecord, TestItemIsItsByteImage) {
    // The fields add up to 60 + 4 + 4 + 2 + 20 + 2 = 92 bytes.
    Text expected = "Test Poem #1" + spaces(48) + packed_march_5_2027 + "NONE" + zero_integer +
                    spaces(20) + zero_integer;
    Text record = test_item(packed_date(march_5_2027)).encode();
    EXPECT_EQ(record, expected);
    EXPECT_EQ(record.size(), size_t{ItemRecord::record_length});
}

TEST(ItemRecord, DecodesWhatItEncodes) {
    ItemRecord item;
    // The title has 61 characters, one more than the field holds, so its last letter cannot fit.
    item.title = fixed_text("A title that runs the whole width of the field, and beyond it", 60);
    item.item_date = packed_march_5_2027;
    item.second_item_date = "NONE";
    item.item_value = -2;
    item.spare = spaces(20);
    item.item_row = 5;
    Text record = item.encode();
    // Byte 68 follows the title and the two date fields (60 + 4 + 4), so the rest is the value,
    // the spare bytes and the row.
    EXPECT_EQ(record.substr(68), Text("\xFE\xFF", 2) + spaces(20) + Text("\x05\x00", 2));
    ItemRecord back = ItemRecord::decode(record);
    EXPECT_EQ(back.encode(), record);
    EXPECT_EQ(back.item_row, 5);
    EXPECT_EQ(back.item_value, -2);
    EXPECT_EQ(back.item_date, packed_march_5_2027);
}

TEST(PublisherRecord, TestPublisherIsItsByteImage) {
    Text record = test_publisher().encode();
    EXPECT_EQ(record, "Test Pub #1" + spaces(49) + "Y" + zero_integer);
    PublisherRecord back = PublisherRecord::decode(record);
    // Decoding keeps the padding: the name comes back at its full 60 characters, not as the 11
    // that were set.
    EXPECT_EQ(back.name, "Test Pub #1" + spaces(49));
    EXPECT_EQ(back.flag, "Y");
    EXPECT_EQ(back.value, 0);
}

TEST(PublisherDetailRecord, NewRecordIsItsByteImage) {
    // The defaults of a new record are themselves part of the format: fields 1 to 5 are blank (65
    // + 60 + 30 + 30 + 30 = 215), and the seven marks are padded to ten characters.
    Text record = PublisherDetailRecord{}.encode();
    EXPECT_EQ(record, spaces(215) + "0NONE0NONE0000000   ");
    EXPECT_EQ(record.size(), size_t{PublisherDetailRecord::record_length});
}

TEST(PublisherDetailRecord, FieldsLieAtTheirBytes) {
    PublisherDetailRecord detail;
    detail.detail_field_1 = "one";
    detail.detail_field_2 = "two";
    detail.detail_field_3 = "three";
    detail.detail_field_4 = "four";
    detail.detail_field_5 = "five";
    // Fields 6 and 7 are filled to exactly five characters, so they meet without a space and a
    // shift by one byte would show.
    detail.detail_field_6 = "six..";
    detail.detail_field_7 = "seven";
    detail.category_marks = "1010101";
    Text record = detail.encode();
    EXPECT_EQ(record.substr(0, 3), "one");
    EXPECT_EQ(record.substr(65, 3), "two");
    EXPECT_EQ(record.substr(125, 5), "three");
    EXPECT_EQ(record.substr(155, 4), "four");
    EXPECT_EQ(record.substr(185, 4), "five");
    EXPECT_EQ(record.substr(215, 20), "six..seven1010101   ");
    EXPECT_EQ(PublisherDetailRecord::decode(record).encode(), record);
}

TEST(StatusCell, NewCellAndDatedCell) {
    EXPECT_EQ(StatusCell{}.encode(), zero_integer + "NONE");
    StatusCell cell;
    cell.status_value = 16;
    cell.cell_date = packed_march_5_2027;
    Text record = cell.encode();
    EXPECT_EQ(record, Text("\x10\x00", 2) + packed_march_5_2027);
    StatusCell back = StatusCell::decode(record);
    EXPECT_EQ(back.status_value, 16);
    EXPECT_EQ(back.cell_date, packed_march_5_2027);
}

TEST(StatusCell, RecordNumbersOfTheMatrix) {
    struct Case {
        int row, column, record;
    };
    // The record number is row * 163 + column + 1, with rows and columns counted from 0: row 198,
    // column 162 gives 32274 + 162 + 1 = 32437.
    for (Case c : {Case{0, 0, 1}, Case{0, 162, 163}, Case{1, 0, 164}, Case{198, 0, 32275},
                   Case{198, 162, 32437}, Case{200, 162, 32763}}) {
        EXPECT_EQ(status_cell_record(c.row, c.column), c.record) << c.row << ", " << c.column;
    }
    // The last cell's number is also the number of cells, 201 * 163 = 32763.
    EXPECT_EQ(status_cell_record(StatusCell::rows - 1, StatusCell::columns - 1), 32763);
    EXPECT_EQ(status_cell_record(StatusCell::summary_row, StatusCell::date_column), 32437);
}

TEST(ReminderRecord, SampleReminderIsItsByteImage) {
    Text text = "Sample reminder.  To eliminate, use Option F.";
    Text record = sample_reminder(reminder_date(march_5_2027)).encode();
    // The text has 45 characters, so 15 spaces fill its field of 60; with the nine of the date the
    // record is 69 bytes.
    EXPECT_EQ(record, "202703-05" + text + spaces(60 - static_cast<int>(text.size())));
    EXPECT_EQ(record.size(), size_t{ReminderRecord::record_length});
    ReminderRecord back = ReminderRecord::decode(record);
    EXPECT_EQ(back.date, "202703-05");
    // The decoded text still carries those spaces, so they are trimmed before the comparison.
    EXPECT_EQ(trim_right(back.text), text);
}

}  // namespace
}  // namespace lura
