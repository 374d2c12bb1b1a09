// The rules by which a data set goes from one release to the next, record by
// record: release 5.0 to 5.1 (the items, the details and the summary marks of
// the status matrix) and release 5.1 to 6.
#pragma once

#include <string_view>
#include <vector>

#include "console/text/text.h"
#include "formats/release5.h"
#include "formats/release6.h"

namespace lura {

// The header record of an item file in a longer record: its bytes as they
// were, then spaces.
Text widened_header(std::string_view header, int record_length);

// Each rule works on the bytes, for the loops over a file: from the old
// image straight to the new one, appended to the images, the bytes that
// decoding, converting and encoding would give.

// Release 5.0 to 5.1: the item takes the cell date of its date cell as its
// item date; its second item date is "NONE" and byte 61 is dropped.
void append_converted_item(std::string_view item, std::string_view date_cell, Text& images);
// The item row of an item image, as decoding it gives.
int16_t item_row_of(std::string_view item);
// Detail field 1 is padded to its new width; detail field 6 is "0NONE".
void append_converted_detail(std::string_view detail, Text& images);

// Whether the cell records that the publisher of its column published the
// item of its row.
bool is_published(const StatusCell& cell);
// The status matrix as one text of all its cells, whatever its length: a
// cell past the end reads as zero bytes, as with the record file itself.
StatusCell matrix_cell(const Text& matrix, int32_t record_number);
// Whether one of the item rows 0 to the last item index (200 at most) holds
// a 6 in the column.
bool column_published(const Text& matrix, int column, int16_t last_item_index);
// Adds the summary mark to the column's summary cell, which keeps its cell
// date; setting a cell past the end lengthens the matrix with zero bytes.
// Raises "Overflow" past the 16-bit range.
void mark_summary_cell(Text& matrix, int column);
// The matrix with the summary mark added to every publisher column 0 to the
// last publisher index (161 at most) that holds a 6: release 5.0's STATUS.DAT made the
// STAT.DAT of release 5.1.
Text marked_status_matrix(Text matrix, int16_t last_item_index, int16_t last_publisher_index);
// The publisher columns that marked_status_matrix would mark whose summary
// cell the mark would take past the 16-bit range, so that it raises
// "Overflow".
std::vector<int> columns_past_mark(const Text& matrix, int16_t last_item_index,
                                   int16_t last_publisher_index);
// A status value that shows a summary mark (release 5.1 on).
bool holds_summary_mark(int16_t status_value);

// Release 5.1 to 6: bytes 69-90 are new, an integer 0 and 20 spaces.
void append_release6_item(std::string_view item, Text& images);
// Detail field 2 is widened with spaces, detail field 7 is "0NONE", and the
// category marks are spaces until the main program sets them.
void append_release6_detail(std::string_view detail, Text& images);

// A byte-level rule applied to record after record of a file: each image
// converted in the storage of the one before it.
template <void (*rule)(std::string_view, Text&)>
class ImageConversion {
  public:
    // The converted image, valid until the next call.
    std::string_view converted_image(std::string_view old_image) {
        image_.clear();
        rule(old_image, image_);
        return image_;
    }

  private:
    Text image_;
};

}  // namespace lura
