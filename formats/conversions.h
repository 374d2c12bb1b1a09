// The rules by which a data set goes from one release to the next, record by
// record: release 5.0 to 5.1 (the items, the details and the summary marks of
// the status matrix) and release 5.1 to 6.
#pragma once

#include "console/text/text.h"
#include "formats/release5.h"
#include "formats/release6.h"

namespace lura {

// The header record of an item file in a longer record: its bytes as they
// were, then spaces.
Text widened_header(const Text& header, int record_length);

// Release 5.0 to 5.1: the item takes the cell date of its date cell as its
// item date; its second item date is "NONE" and byte 61 is dropped.
ItemRecord51 converted_item(const ItemRecord50& item, const Text& item_date);
// Detail field 1 is padded to its new width; detail field 6 is "0NONE".
PublisherDetailRecord51 converted_detail(const PublisherDetailRecord50& detail);

// Whether the cell records that the publisher of its column published the
// item of its row.
bool is_published(const StatusCell& cell);
// The summary cell of a column that holds a 6, its mark added; its cell date
// stays. Raises "Overflow" past the 16-bit range.
StatusCell marked_summary_cell(const StatusCell& summary_cell);
// A status value that shows a summary mark (release 5.1 on).
bool holds_summary_mark(int16_t status_value);

// Release 5.1 to 6: bytes 69-90 are new, an integer 0 and 20 spaces.
ItemRecord release6_item(const ItemRecord51& item);
// Detail field 2 is widened with spaces, detail field 7 is "0NONE", and the
// category marks are spaces until the main program sets them.
PublisherDetailRecord release6_detail(const PublisherDetailRecord51& detail);

}  // namespace lura
