/*
 * Turns entry, publisher and matrix indices counted from 0 into record numbers counted from 1;
 * entry 0 is record 2, behind the header.
 */
#include "formats/release5.h"

namespace lura {

int32_t entry_record_number(int entry) { return entry + 2; }

int32_t detail_record_number(int publisher_index) { return publisher_index + 1; }

int32_t date_cell_record(int item_row) {
    return status_cell_record(item_row, StatusCell::date_column);
}

int32_t summary_cell_record(int column) {
    return status_cell_record(StatusCell::summary_row, column);
}

}  // namespace lura
