/*
 * Converts the records of a data set from release 5.0 to 5.1 and from 5.1 to 6. Items and details
 * are never decoded: constant tables built at compile time say which bytes go where, and each
 * append function adds a blank image to the caller's text, copies the carried fields, then puts in
 * the new ones. The status matrix is handled as one text of fixed-length cells numbered from 1; a
 * scan of each column decides whether its summary cell gets the mark.
 */
#include "formats/conversions.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/text/runtime_error.h"

namespace lura {

// The header is record 1 of a file whose records all have one length, so it is decoded and encoded
// again at the new length.
Text widened_header(std::string_view header, int record_length) {
    return HeaderRecord::decode(header).encode(record_length);
}

namespace {

// The rules image to image: each field of the new image is carried from the
// field of that name, or put as the rule sets it; a field that the rule sets
// to spaces is left as the new image starts.
constexpr auto item51_carried = carried_fields(ItemRecord50::fields, ItemRecord51::fields,
                                               std::array<std::string_view, 2>{
                                                   "item_title",
                                                   "item_row",
                                               });
// A place in the 5.0 image: item_row_of has to be given the item before it is converted.
constexpr FieldPlace item50_row = field_place(ItemRecord50::fields, "item_row");
constexpr FieldPlace date_cell_date = field_place(StatusCell::fields, "cell_date");
constexpr FieldPlace item51_date = field_place(ItemRecord51::fields, "item_date");
constexpr FieldPlace item51_second_date = field_place(ItemRecord51::fields, "second_item_date");

// Widening field 1 shifts the fields after it, so old and new offsets are looked up separately by
// name.
constexpr auto detail51_carried =
    carried_fields(PublisherDetailRecord50::fields, PublisherDetailRecord51::fields,
                   std::array<std::string_view, 5>{
                       "detail_field_1",
                       "detail_field_2",
                       "detail_field_3",
                       "detail_field_4",
                       "detail_field_5",
                   });
constexpr FieldPlace detail51_field_6 =
    field_place(PublisherDetailRecord51::fields, "detail_field_6");

constexpr auto item6_carried = carried_fields(ItemRecord51::fields, ItemRecord::fields,
                                              std::array<std::string_view, 4>{
                                                  "item_title",
                                                  "item_date",
                                                  "second_item_date",
                                                  "item_row",
                                              });
constexpr FieldPlace item6_value = field_place(ItemRecord::fields, "item_value");

constexpr auto detail6_carried =
    carried_fields(PublisherDetailRecord51::fields, PublisherDetailRecord::fields,
                   std::array<std::string_view, 6>{
                       "detail_field_1",
                       "detail_field_2",
                       "detail_field_3",
                       "detail_field_4",
                       "detail_field_5",
                       "detail_field_6",
                   });
constexpr FieldPlace detail6_field_7 = field_place(PublisherDetailRecord::fields, "detail_field_7");

}  // namespace

// Neither view may point into images, because growing it can move its storage. For the same reason
// the converted pointer holds only until the next append.
void append_converted_item(std::string_view item, std::string_view date_cell, Text& images) {
    char* converted = appended_spaces(images, ItemRecord51::record_length);
    carry_fields(item, item51_carried, converted);
    carry_field(date_cell, date_cell_date, converted, item51_date);
    put_field_text(converted, item51_second_date, no_date);
}

// An image that ends before the field gives 8224, the value of two spaces (32 * 256 + 32), not 0.
int16_t item_row_of(std::string_view item) { return field_integer(item, item50_row); }

void append_converted_detail(std::string_view detail, Text& images) {
    char* converted = appended_spaces(images, PublisherDetailRecord51::record_length);
    carry_fields(detail, detail51_carried, converted);
    put_field_text(converted, detail51_field_6, "0NONE");
}

bool is_published(const StatusCell& cell) { return cell.status_value == published_status; }

StatusCell matrix_cell(const Text& matrix, int32_t record_number) {
    size_t start = static_cast<size_t>(record_number - 1) * StatusCell::record_length;
    // substr throws when its start is past the end, so the start is tested first. A cell held only
    // in part keeps the bytes it has.
    Text image = start < matrix.size() ? matrix.substr(start, StatusCell::record_length) : Text{};
    // Zero bytes are added before decoding because a short image decodes as if padded with spaces,
    // and a missing status would then read as 8224.
    image.resize(StatusCell::record_length, '\0');
    return StatusCell::decode(image);
}

namespace {

// The status value of a cell straight from the bytes of the matrix, so that
// the scan of a column builds nothing per cell; past the end the bytes are 0.
int16_t matrix_status_value(const Text& matrix, int32_t record_number) {
    // Takes the status value to be the first two bytes of a cell, as column_published does; moving
    // that field in StatusCell would break both.
    size_t start = static_cast<size_t>(record_number - 1) * StatusCell::record_length;
    char value[2] = {0, 0};
    if (start + sizeof value <= matrix.size()) {
        std::memcpy(value, matrix.data() + start, sizeof value);
    } else {
        for (size_t i = 0; i < sizeof value && start + i < matrix.size(); ++i)
            value[i] = matrix[start + i];
    }
    return decode_int16(std::string_view(value, sizeof value));
}

}  // namespace

bool column_published(const Text& matrix, int column, int16_t last_item_index) {
    // Rows past the matrix's last would be cells of no item row.
    int last_row = std::min<int>(last_item_index, StatusCell::rows - 1);
    // The cells of the rows that the matrix holds whole are read in place, a
    // row apart; those past its end as matrix_status_value reads them.
    constexpr size_t row_bytes =
        static_cast<size_t>(StatusCell::columns) * StatusCell::record_length;
    // The byte offset of the column's cell in row 0. Adding row_bytes goes one row down, which
    // holds as long as status_cell_record numbers the cells row by row.
    size_t first =
        static_cast<size_t>(status_cell_record(0, column) - 1) * StatusCell::record_length;
    // Counts the rows whose two status bytes are both in the matrix: a size of first + 2 gives 0 /
    // row_bytes + 1 = 1, and the second row counts from first + row_bytes + 2. The size is tested
    // beforehand because the unsigned subtraction would otherwise wrap round.
    int whole_rows = matrix.size() < first + 2
                         ? 0
                         : static_cast<int>((matrix.size() - first - 2) / row_bytes) + 1;
    // A last item index of -1 gives 0 here, neither loop runs, and the answer is false.
    int in_place = std::min(last_row + 1, whole_rows);
    int row = 0;
    for (; row < in_place; ++row) {
        std::string_view value(matrix.data() + first + static_cast<size_t>(row) * row_bytes, 2);
        if (decode_int16(value) == published_status) return true;
    }
    // Goes on from the row where the first loop stopped. That row may still have its low byte in
    // the matrix, so it can't simply be taken as 0.
    for (; row <= last_row; ++row) {
        if (matrix_status_value(matrix, status_cell_record(row, column)) == published_status) {
            return true;
        }
    }
    return false;
}

namespace {

// The summary cell of a column that holds a 6, its mark added.
StatusCell marked_summary_cell(const StatusCell& summary_cell) {
    // Added as int, so that a sum past 32767 is seen before it is narrowed.
    int sum = summary_cell.status_value + summary_mark;
    if (sum > INT16_MAX) raise_error(ErrorCode::overflow);
    StatusCell marked = summary_cell;
    marked.status_value = static_cast<int16_t>(sum);
    return marked;
}

void set_matrix_cell(Text& matrix, int32_t record_number, const StatusCell& cell) {
    size_t start = static_cast<size_t>(record_number - 1) * StatusCell::record_length;
    // The text is lengthened first, since replace throws when it starts past the end.
    if (matrix.size() < start + StatusCell::record_length) {
        matrix.resize(start + StatusCell::record_length, '\0');
    }
    matrix.replace(start, StatusCell::record_length, cell.encode());
}

}  // namespace

void mark_summary_cell(Text& matrix, int column) {
    int32_t summary = summary_cell_record(column);
    // The new cell is worked out before set_matrix_cell runs, so an overflow leaves the matrix as
    // it was, length included.
    set_matrix_cell(matrix, summary, marked_summary_cell(matrix_cell(matrix, summary)));
}

namespace {

// Columns past the last publisher column would be other rows' cells.
int last_marked_column(int16_t last_publisher_index) {
    return std::min<int>(last_publisher_index, StatusCell::date_column - 1);
}

}  // namespace

// Works on its own copy of the matrix and returns it. Nothing here checks for an earlier mark, so
// a second pass over the result would add the mark again.
Text marked_status_matrix(Text matrix, int16_t last_item_index, int16_t last_publisher_index) {
    for (int column = 0; column <= last_marked_column(last_publisher_index); ++column) {
        if (column_published(matrix, column, last_item_index)) mark_summary_cell(matrix, column);
    }
    return matrix;
}

std::vector<int> columns_past_mark(const Text& matrix, int16_t last_item_index,
                                   int16_t last_publisher_index) {
    std::vector<int> columns;
    for (int column = 0; column <= last_marked_column(last_publisher_index); ++column) {
        if (!column_published(matrix, column, last_item_index)) continue;
        // The same condition as the overflow test in marked_summary_cell, rearranged; the two must
        // change together.
        if (matrix_cell(matrix, summary_cell_record(column)).status_value >
            INT16_MAX - summary_mark)
            columns.push_back(column);
    }
    return columns;
}

// A marked cell holds the mark plus its earlier status, so the test is for at least the mark
// rather than for equality.
bool holds_summary_mark(int16_t status_value) { return status_value >= summary_mark; }

void append_release6_item(std::string_view item, Text& images) {
    char* converted = appended_spaces(images, ItemRecord::record_length);
    carry_fields(item, item6_carried, converted);
    // Written although it is 0, because the blank image has two spaces there, which would read as
    // 8224.
    put_int16(converted + item6_value.offset, 0);
}

void append_release6_detail(std::string_view detail, Text& images) {
    char* converted = appended_spaces(images, PublisherDetailRecord::record_length);
    carry_fields(detail, detail6_carried, converted);
    put_field_text(converted, detail6_field_7, "0NONE");
}

}  // namespace lura
