// The conversion rules record by record, as the fields of the records read:
// the view that the byte-level rules of formats/conversions.h are held to,
// and a status matrix built cell by cell.
#pragma once

#include <cstdint>

#include "console/text/text.h"
#include "formats/release5.h"
#include "formats/release6.h"

namespace lura::test {

// Release 5.0 to 5.1.
inline ItemRecord51 converted_item(const ItemRecord50& item, const Text& item_date) {
    return ItemRecord51{item.title, item_date, no_date, item.item_row};
}
inline PublisherDetailRecord51 converted_detail(const PublisherDetailRecord50& detail) {
    return PublisherDetailRecord51{detail.detail_field_1, detail.detail_field_2,
                                   detail.detail_field_3, detail.detail_field_4,
                                   detail.detail_field_5, "0NONE"};
}

// Release 5.1 to 6.
inline ItemRecord release6_item(const ItemRecord51& item) {
    ItemRecord converted;
    converted.title = item.title;
    converted.item_date = item.item_date;
    converted.second_item_date = item.second_item_date;
    converted.item_value = 0;
    converted.spare.assign(20, ' ');
    converted.item_row = item.item_row;
    return converted;
}
inline PublisherDetailRecord release6_detail(const PublisherDetailRecord51& detail) {
    PublisherDetailRecord converted;
    converted.detail_field_1 = detail.detail_field_1;
    converted.detail_field_2 = detail.detail_field_2;
    converted.detail_field_3 = detail.detail_field_3;
    converted.detail_field_4 = detail.detail_field_4;
    converted.detail_field_5 = detail.detail_field_5;
    converted.detail_field_6 = detail.detail_field_6;
    converted.detail_field_7 = "0NONE";
    converted.category_marks.assign(10, ' ');
    return converted;
}

// Sets a cell of a matrix held as one text, lengthening it with zero bytes
// as the record file would.
inline void set_matrix_cell(Text& matrix, int32_t record_number, const StatusCell& cell) {
    size_t start = static_cast<size_t>(record_number - 1) * StatusCell::record_length;
    if (matrix.size() < start + StatusCell::record_length) {
        matrix.resize(start + StatusCell::record_length, '\0');
    }
    matrix.replace(start, StatusCell::record_length, cell.encode());
}

}  // namespace lura::test
