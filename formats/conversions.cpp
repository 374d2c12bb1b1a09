#include "formats/conversions.h"

#include "console/text/runtime_error.h"

namespace lura {

Text widened_header(const Text& header, int record_length) {
    return HeaderRecord::decode(header).encode(record_length);
}

ItemRecord51 converted_item(const ItemRecord50& item, const Text& item_date) {
    return ItemRecord51{item.title, item_date, no_date, item.item_row};
}

PublisherDetailRecord51 converted_detail(const PublisherDetailRecord50& detail) {
    return PublisherDetailRecord51{detail.detail_field_1, detail.detail_field_2,
                                   detail.detail_field_3, detail.detail_field_4,
                                   detail.detail_field_5, "0NONE"};
}

bool is_published(const StatusCell& cell) { return cell.status_value == published_status; }

StatusCell marked_summary_cell(const StatusCell& summary_cell) {
    int sum = summary_cell.status_value + summary_mark;
    if (sum > INT16_MAX) raise_error(ErrorCode::overflow);
    StatusCell marked = summary_cell;
    marked.status_value = static_cast<int16_t>(sum);
    return marked;
}

bool holds_summary_mark(int16_t status_value) { return status_value >= summary_mark; }

ItemRecord release6_item(const ItemRecord51& item) {
    ItemRecord converted;
    converted.title = item.title;
    converted.item_date = item.item_date;
    converted.second_item_date = item.second_item_date;
    converted.item_value = 0;
    converted.spare = spaces(20);
    converted.item_row = item.item_row;
    return converted;
}

PublisherDetailRecord release6_detail(const PublisherDetailRecord51& detail) {
    PublisherDetailRecord converted;
    converted.detail_field_1 = detail.detail_field_1;
    converted.detail_field_2 = detail.detail_field_2;
    converted.detail_field_3 = detail.detail_field_3;
    converted.detail_field_4 = detail.detail_field_4;
    converted.detail_field_5 = detail.detail_field_5;
    converted.detail_field_6 = detail.detail_field_6;
    converted.detail_field_7 = "0NONE";
    converted.category_marks = spaces(10);
    return converted;
}

}  // namespace lura
