/*
 * Fixes the byte images of the release 5.0 and 5.1 records and the record numbers used to reach
 * them. Records are encoded, compared with images spelled out by hand and decoded again. The
 * conversion tests work on encoded images instead, passing 5.0 bytes to the append functions and
 * checking the 5.1 bytes that come out.
 */
#include "formats/release5.h"

#include <gtest/gtest.h>

#include "formats/conversions.h"

namespace lura {
namespace {

// Takes numbers so that zero bytes and values such as 0xFF can stand anywhere in the text; a
// string literal converted without a length would stop at the first zero.
Text bytes(std::initializer_list<int> codes) {
    Text text;
    for (int code : codes) text.push_back(static_cast<char>(code));
    return text;
}

TEST(Release5ItemFileTest, EntryEIsRecordEPlusTwo) {
    EXPECT_EQ(entry_record_number(0), 2);
    EXPECT_EQ(entry_record_number(5), 7);
}

TEST(Release5ItemFileTest, HeaderOfPoemsDatIsThatOfPoemDatFollowedBySevenSpaces) {
    // 2 + 11 + 45 + 5 = 63 bytes, the length of an ItemRecord50 (60 + 1 + 2). Encoding at the 70
    // bytes of an ItemRecord51 keeps them all and adds seven spaces.
    Text poem_header = bytes({3, 0}) + "header rest" + spaces(45) + bytes({1, 2, 0, 0xFF, 7});
    ASSERT_EQ(poem_header.size(), 63u);
    HeaderRecord header = HeaderRecord::decode(poem_header);
    EXPECT_EQ(header.value, 3);
    EXPECT_EQ(header.encode(ItemRecord51::record_length), poem_header + spaces(7));
}

TEST(Release5ItemFileTest, ItemRecord50HasTitleDroppedByteAndItemRow) {
    ItemRecord50 item{"Ode", "X", 17};
    Text image = "Ode" + spaces(57) + "X" + bytes({17, 0});
    EXPECT_EQ(item.encode(), image);
    ItemRecord50 back = ItemRecord50::decode(image);
    EXPECT_EQ(back.title, "Ode" + spaces(57));
    EXPECT_EQ(back.dropped_byte, "X");
    EXPECT_EQ(back.item_row, 17);
}

TEST(Release5ItemFileTest, ItemRecord51CarriesDateFieldsAsOpaqueBytes) {
    Text packed = bytes({0x0C, 0x14, 0xEA, 0x07});
    // Integers are two bytes in two's complement, low byte first, so -2 becomes FE FF.
    ItemRecord51 item{"Ode", packed, "NONE", -2};
    Text image = "Ode" + spaces(57) + packed + "NONE" + bytes({0xFE, 0xFF});
    EXPECT_EQ(item.encode(), image);
    ItemRecord51 back = ItemRecord51::decode(image);
    EXPECT_EQ(back.title, "Ode" + spaces(57));
    EXPECT_EQ(back.item_date, packed);
    EXPECT_EQ(back.second_item_date, "NONE");
    EXPECT_EQ(back.item_row, -2);
}

TEST(Release5ItemFileTest, ConvertedItemTakesTheCellDateAndDropsByte61) {
    // Four zero bytes are not a valid date field, yet the conversion has to carry them over
    // unchanged.
    Text cell_date = bytes({0, 0, 0, 0});
    Text item;
    append_converted_item(ItemRecord50{fixed_text("Ode", 60), "X", 4}.encode(),
                          StatusCell{0, cell_date}.encode(), item);
    EXPECT_EQ(item, fixed_text("Ode", 60) + cell_date + "NONE" + bytes({4, 0}));
}

TEST(Release5DetailFileTest, PublisherDetailRecord50FieldsLieAtTheirBytes) {
    PublisherDetailRecord50 detail{"one", "two", "three", "four", "five"};
    Text image = detail.encode();
    EXPECT_EQ(image, fixed_text("one", 40) + fixed_text("two", 40) + fixed_text("three", 30) +
                         fixed_text("four", 30) + fixed_text("five", 30));
    EXPECT_EQ(PublisherDetailRecord50::decode(image).encode(), image);
    EXPECT_EQ(PublisherDetailRecord50::decode(image).detail_field_3, fixed_text("three", 30));
}

TEST(Release5DetailFileTest, ConvertedDetailWidensFieldOneAndAddsFieldSix) {
    Text old_image = fixed_text("one", 40) + fixed_text("two", 40) + fixed_text("three", 30) +
                     fixed_text("four", 30) + fixed_text("five", 30);
    Text image;
    append_converted_detail(old_image, image);
    // The 40 characters of field 1 and 25 spaces, then bytes 41-170 and "0NONE".
    EXPECT_EQ(image, old_image.substr(0, 40) + spaces(25) + old_image.substr(40) + "0NONE");
    // Stops here on a wrong size, since decoding a short image would fill the missing fields with
    // spaces. The size is 170 + 25 + 5, and field 2 moves from offset 40 to 65.
    ASSERT_EQ(image.size(), 200u);
    PublisherDetailRecord51 back = PublisherDetailRecord51::decode(image);
    EXPECT_EQ(back.detail_field_2, fixed_text("two", 40));
    EXPECT_EQ(back.detail_field_5, fixed_text("five", 30));
    EXPECT_EQ(back.detail_field_6, "0NONE");
}

TEST(Release5StatusMatrixTest, DateCellAndSummaryCellNumbers) {
    struct Case {
        int32_t record;
        int32_t expected;
    };
    // A row has 163 cells and records count from 1, so the date cell of row 3 is 3 * 163 + 163 =
    // 652. Row -1 comes out as 0, which is no record. The summary row is row 198 and starts at 198
    // * 163 + 1 = 32275.
    const Case cases[] = {
        {date_cell_record(0), 163},        {date_cell_record(3), 652},
        {date_cell_record(200), 32763},    {date_cell_record(-1), 0},  // read_record refuses it
        {summary_cell_record(0), 32275},   {summary_cell_record(161), 32436},
        {summary_cell_record(162), 32437},
    };
    for (const Case& c : cases) EXPECT_EQ(c.record, c.expected);
}

}  // namespace
}  // namespace lura
