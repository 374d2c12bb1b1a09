#include "formats/conversions.h"

#include <algorithm>

#include "console/text/runtime_error.h"

namespace lura {

Text widened_header(std::string_view header, int record_length) {
    return HeaderRecord::decode(header).encode(record_length);
}

ItemRecord51 converted_item(const ItemRecord50& item, const Text& item_date) {
    ItemRecord51 converted;
    convert_item(item, item_date, converted);
    return converted;
}

void convert_item(const ItemRecord50& item, const Text& item_date, ItemRecord51& converted) {
    converted.title = item.title;
    converted.item_date = item_date;
    converted.second_item_date = no_date;
    converted.item_row = item.item_row;
}

namespace {

namespace item50 {
constexpr FieldPlace title = field_place(ItemRecord50::fields, "item_title");
constexpr FieldPlace item_row = field_place(ItemRecord50::fields, "item_row");
}  // namespace item50

namespace item51 {
constexpr FieldPlace title = field_place(ItemRecord51::fields, "item_title");
constexpr FieldPlace item_date = field_place(ItemRecord51::fields, "item_date");
constexpr FieldPlace second_item_date = field_place(ItemRecord51::fields, "second_item_date");
constexpr FieldPlace item_row = field_place(ItemRecord51::fields, "item_row");
}  // namespace item51

constexpr FieldPlace cell_date = field_place(StatusCell::fields, "cell_date");

}  // namespace

void append_converted_item(std::string_view item, std::string_view date_cell, Text& images) {
    char* converted = appended_spaces(images, ItemRecord51::record_length);
    carry_field(item, item50::title, converted, item51::title);
    carry_field(date_cell, cell_date, converted, item51::item_date);
    put_field_text(converted, item51::second_item_date, no_date);
    carry_field(item, item50::item_row, converted, item51::item_row);
}

int16_t item_row_of(std::string_view item) { return field_integer(item, item50::item_row); }

PublisherDetailRecord51 converted_detail(const PublisherDetailRecord50& detail) {
    PublisherDetailRecord51 converted;
    convert_detail(detail, converted);
    return converted;
}

void convert_detail(const PublisherDetailRecord50& detail, PublisherDetailRecord51& converted) {
    converted.detail_field_1 = detail.detail_field_1;
    converted.detail_field_2 = detail.detail_field_2;
    converted.detail_field_3 = detail.detail_field_3;
    converted.detail_field_4 = detail.detail_field_4;
    converted.detail_field_5 = detail.detail_field_5;
    converted.detail_field_6 = "0NONE";
}

bool is_published(const StatusCell& cell) { return cell.status_value == published_status; }

StatusCell marked_summary_cell(const StatusCell& summary_cell) {
    int sum = summary_cell.status_value + summary_mark;
    if (sum > INT16_MAX) raise_error(ErrorCode::overflow);
    StatusCell marked = summary_cell;
    marked.status_value = static_cast<int16_t>(sum);
    return marked;
}

StatusCell matrix_cell(const Text& matrix, int32_t record_number) {
    size_t start = static_cast<size_t>(record_number - 1) * StatusCell::record_length;
    Text image = start < matrix.size() ? matrix.substr(start, StatusCell::record_length) : Text{};
    image.resize(StatusCell::record_length, '\0');
    return StatusCell::decode(image);
}

void set_matrix_cell(Text& matrix, int32_t record_number, const StatusCell& cell) {
    size_t start = static_cast<size_t>(record_number - 1) * StatusCell::record_length;
    if (matrix.size() < start + StatusCell::record_length) {
        matrix.resize(start + StatusCell::record_length, '\0');
    }
    matrix.replace(start, StatusCell::record_length, cell.encode());
}

namespace {

// The status value of a cell straight from the bytes of the matrix, so that
// the scan of a column builds nothing per cell; past the end the bytes are 0.
int16_t matrix_status_value(const Text& matrix, int32_t record_number) {
    size_t start = static_cast<size_t>(record_number - 1) * StatusCell::record_length;
    char value[2] = {0, 0};
    for (size_t i = 0; i < sizeof value && start + i < matrix.size(); ++i)
        value[i] = matrix[start + i];
    return decode_int16(std::string_view(value, sizeof value));
}

}  // namespace

bool column_published(const Text& matrix, int column, int16_t last_item_index) {
    // Rows past the matrix's last would be cells of no item row.
    int last_row = std::min<int>(last_item_index, StatusCell::rows - 1);
    for (int row = 0; row <= last_row; ++row) {
        if (matrix_status_value(matrix, status_cell_record(row, column)) == published_status) {
            return true;
        }
    }
    return false;
}

void mark_summary_cell(Text& matrix, int column) {
    int32_t summary = summary_cell_record(column);
    set_matrix_cell(matrix, summary, marked_summary_cell(matrix_cell(matrix, summary)));
}

Text marked_status_matrix(Text matrix, int16_t last_item_index, int16_t last_publisher_index) {
    // Columns past the last publisher column would be other rows' cells.
    int last_column = std::min<int>(last_publisher_index, StatusCell::date_column - 1);
    for (int column = 0; column <= last_column; ++column) {
        if (column_published(matrix, column, last_item_index)) mark_summary_cell(matrix, column);
    }
    return matrix;
}

bool holds_summary_mark(int16_t status_value) { return status_value >= summary_mark; }

ItemRecord release6_item(const ItemRecord51& item) {
    ItemRecord converted;
    convert_release6_item(item, converted);
    return converted;
}

void convert_release6_item(const ItemRecord51& item, ItemRecord& converted) {
    converted.title = item.title;
    converted.item_date = item.item_date;
    converted.second_item_date = item.second_item_date;
    converted.item_value = 0;
    converted.spare.assign(20, ' ');
    converted.item_row = item.item_row;
}

PublisherDetailRecord release6_detail(const PublisherDetailRecord51& detail) {
    PublisherDetailRecord converted;
    convert_release6_detail(detail, converted);
    return converted;
}

void convert_release6_detail(const PublisherDetailRecord51& detail,
                             PublisherDetailRecord& converted) {
    converted.detail_field_1 = detail.detail_field_1;
    converted.detail_field_2 = detail.detail_field_2;
    converted.detail_field_3 = detail.detail_field_3;
    converted.detail_field_4 = detail.detail_field_4;
    converted.detail_field_5 = detail.detail_field_5;
    converted.detail_field_6 = detail.detail_field_6;
    converted.detail_field_7 = "0NONE";
    converted.category_marks.assign(10, ' ');
}

}  // namespace lura
