#include "formats/conversions.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/text/runtime_error.h"
#include "tests/formats/record_rules.h"

namespace lura {
namespace {

using test::converted_detail;
using test::converted_item;
using test::release6_detail;
using test::release6_item;
using test::set_matrix_cell;

TEST(Release6Conversion, ItemKeepsItsFirst68BytesAndItsRowAroundTheNewBytes) {
    Text old_image =
        fixed_text("Sonnet", 60) + Text("\x03\x05\xEB\x07", 4) + "NONE" + encode_int16(5);
    Text image;
    append_release6_item(old_image, image);
    EXPECT_EQ(image, old_image.substr(0, 68) + Text("\0\0", 2) + spaces(20) + Text("\x05\x00", 2));
}

TEST(Release6Conversion, DetailWidensFieldTwoAndEndsInFieldSevenAndSpaces) {
    Text old_image;
    for (int byte = 0; byte < PublisherDetailRecord51::record_length; ++byte) {
        old_image += static_cast<char>('A' + byte % 26);
    }
    Text image;
    append_release6_detail(old_image, image);
    EXPECT_EQ(image,
              old_image.substr(0, 105) + spaces(20) + old_image.substr(105) + "0NONE" + spaces(10));
}

// Old images of one type, the first with a text in every field, then one
// of zero bytes, then a short one.
template <class Old>
std::vector<Text> old_images() {
    Text full;
    for (int byte = 0; byte < Old::record_length; ++byte) {
        full += static_cast<char>('a' + byte % 26);
    }
    return {full, Text(Old::record_length, '\0'), full.substr(0, 7)};
}

// Record after record in the same storage converts as each record alone.
template <class Old, void (*rule)(std::string_view, Text&), class Fresh>
void expect_conversion_in_reused_storage(Fresh fresh_rule) {
    ImageConversion<rule> conversion;
    for (const Text& old_image : old_images<Old>()) {
        SCOPED_TRACE(testing::PrintToString(old_image));
        EXPECT_EQ(conversion.converted_image(old_image),
                  fresh_rule(Old::decode(old_image)).encode());
    }
}

TEST(ImageConversion, GivesTheImagesOfFreshConversionsRecordAfterRecord) {
    expect_conversion_in_reused_storage<PublisherDetailRecord50, append_converted_detail>(
        converted_detail);
    expect_conversion_in_reused_storage<ItemRecord51, append_release6_item>(release6_item);
    expect_conversion_in_reused_storage<PublisherDetailRecord51, append_release6_detail>(
        release6_detail);
}

// Images of a record type for the byte-level rules: bytes of every value,
// zero bytes, high bytes and integers of -1, short ones down to none, and a
// longer one.
template <class Record>
std::vector<Text> varied_images() {
    Text counting;
    for (int byte = 0; byte < Record::record_length; ++byte) {
        counting += static_cast<char>((byte * 53 + 7) % 256);
    }
    Text high(Record::record_length, '\xFF');
    return {counting,
            Text(Record::record_length, '\0'),
            high,
            Record{}.encode(),
            counting.substr(0, Record::record_length - 1),
            counting.substr(0, Record::record_length / 2),
            counting.substr(0, 1),
            Text{},
            counting + "longer"};
}

// Appended after other images, each image gives the bytes of decoding,
// converting and encoding.
template <class Old, class Fresh>
void expect_byte_rule_gives_record_rule(void (*rule)(std::string_view, Text&), Fresh fresh_rule) {
    const Text before = "earlier images";
    for (const Text& old_image : varied_images<Old>()) {
        SCOPED_TRACE(testing::PrintToString(old_image));
        Text images = before;
        rule(old_image, images);
        EXPECT_EQ(images, before + fresh_rule(Old::decode(old_image)).encode());
    }
}

TEST(ByteRules, GiveTheBytesOfTheRecordRules) {
    expect_byte_rule_gives_record_rule<PublisherDetailRecord50>(append_converted_detail,
                                                                converted_detail);
    expect_byte_rule_gives_record_rule<ItemRecord51>(append_release6_item, release6_item);
    expect_byte_rule_gives_record_rule<PublisherDetailRecord51>(append_release6_detail,
                                                                release6_detail);
}

// The item rule takes two images: every pair of them, and the item row that
// decoding gives.
TEST(ByteRules, GiveTheBytesOfTheItemRuleOfRelease51) {
    const Text before = "earlier images";
    for (const Text& item : varied_images<ItemRecord50>()) {
        for (const Text& date_cell : varied_images<StatusCell>()) {
            SCOPED_TRACE(testing::PrintToString(item) + " " + testing::PrintToString(date_cell));
            Text images = before;
            append_converted_item(item, date_cell, images);
            ItemRecord50 decoded = ItemRecord50::decode(item);
            EXPECT_EQ(
                images,
                before + converted_item(decoded, StatusCell::decode(date_cell).cell_date).encode());
            EXPECT_EQ(item_row_of(item), decoded.item_row);
        }
    }
}

TEST(Release6Conversion, HeaderKeepsItsBytesAndIsPaddedWithSpaces) {
    Text header = encode_int16(3) + Text(61, '\x01') + spaces(7);
    EXPECT_EQ(widened_header(header, ItemRecord::record_length), header + spaces(22));
}

TEST(SummaryMark, AddsTenAndKeepsTheCellDateUpToTheLargestValue) {
    // The summary cell of column 2 as marking leaves it.
    auto marked = [](const StatusCell& summary_cell) {
        Text matrix;
        set_matrix_cell(matrix, summary_cell_record(2), summary_cell);
        mark_summary_cell(matrix, 2);
        return matrix_cell(matrix, summary_cell_record(2));
    };
    StatusCell cell{-5, Text("\x0b\x02\xc6\x07", 4)};
    EXPECT_EQ(marked(cell).status_value, 5);
    EXPECT_EQ(marked(cell).cell_date, cell.cell_date);
    EXPECT_EQ(marked(StatusCell{32757, no_date}).status_value, 32767);
    EXPECT_THROW(marked(StatusCell{32758, no_date}), RuntimeError);
}

// Columns 0 to the last publisher index get one mark each when a row 0 to
// the last item index holds a 6 there; a matrix that ends before the summary
// row is lengthened with zero bytes to the cell marked.
TEST(SummaryMark, MarksEachPublishedColumnOnceOverTheRowsOfTheItems) {
    Text matrix(static_cast<size_t>(status_cell_record(5, 0)) * StatusCell::record_length, '\0');
    for (auto [row, column] : {std::pair{0, 1}, {1, 1}, {2, 1}, {3, 2}, {1, 4}, {4, 0}}) {
        set_matrix_cell(matrix, status_cell_record(row, column),
                        StatusCell{published_status, no_date});
    }
    Text marked = marked_status_matrix(matrix, 3, 3);
    EXPECT_EQ(marked.size(),
              static_cast<size_t>(summary_cell_record(2)) * StatusCell::record_length);
    EXPECT_EQ(marked.substr(0, matrix.size()), matrix);
    const struct {
        int column;
        int16_t summary;
    } columns[] = {{0, 0}, {1, 10}, {2, 10}};  // row 4 is no item's; column 4 no publisher's
    for (auto [column, summary] : columns) {
        SCOPED_TRACE(column);
        EXPECT_EQ(matrix_cell(marked, summary_cell_record(column)).status_value, summary);
    }
    EXPECT_EQ(marked_status_matrix(matrix, 3, -1), matrix);
}

// A column holds a 6 where any cell of rows 0 to the last item index, read
// as a record file reads it (zero bytes past the end), holds one: a matrix
// that ends inside a cell, or before the rows, reads as zeros there.
TEST(SummaryMark, AColumnIsPublishedByAnyCellOfTheItemsRows) {
    auto published_cell = [](int row, int column) {
        Text matrix(StatusCell::rows * StatusCell::columns * StatusCell::record_length, '\0');
        set_matrix_cell(matrix, status_cell_record(row, column),
                        StatusCell{published_status, no_date});
        return matrix;
    };
    auto cut_after = [](Text matrix, int row, int column, size_t bytes) {
        matrix.resize(static_cast<size_t>(status_cell_record(row, column) - 1) *
                          StatusCell::record_length +
                      bytes);
        return matrix;
    };
    std::vector<Text> matrices = {
        Text(),
        Text(3 * StatusCell::columns * StatusCell::record_length, '\0'),
        published_cell(3, 1),
        published_cell(0, 0),
        published_cell(StatusCell::rows - 1, 161),
        cut_after(published_cell(3, 1), 3, 1, 1),
        cut_after(published_cell(3, 1), 3, 1, 0),
        cut_after(published_cell(7, 2), 7, 2, 2),
        cut_after(published_cell(7, 2), 6, 5, 4),
    };
    for (size_t m = 0; m < matrices.size(); ++m) {
        const Text& matrix = matrices[m];
        for (int column : {0, 1, 2, 161}) {
            for (int16_t last_item_index : {-1, 0, 2, 3, 7, 199, 200, 32767}) {
                bool any = false;
                for (int row = 0; row <= std::min<int>(last_item_index, StatusCell::rows - 1);
                     ++row) {
                    any |= matrix_cell(matrix, status_cell_record(row, column)).status_value ==
                           published_status;
                }
                EXPECT_EQ(column_published(matrix, column, last_item_index), any)
                    << "matrix " << m << ", column " << column << ", last item index "
                    << last_item_index;
            }
        }
    }
}

}  // namespace
}  // namespace lura
