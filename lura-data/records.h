// The records of a file of a data set as lura-data shows them: each with its
// number, what it stands for (an entry, a publisher index, a cell) and its
// fields by the layout of its file.
#pragma once

#include <functional>
#include <vector>

#include "lura-data/data_set.h"
#include "lura-data/field_values.h"

namespace lura {

struct ShownRecord {
    int32_t number = 0;
    Json place;  // what the record stands for: entry, publisher_index, row and column
    const std::vector<FieldSpec>* fields = nullptr;
    Text image;
};

// Every whole record of a readable file in record order; of a status matrix
// only the cells that are not empty (status value 0, cell date "NONE")
// unless all_cells.
void for_each_record(const FoundFile& file, bool all_cells,
                     const std::function<void(const ShownRecord&)>& visit);

// A status cell with status value 0 and no date.
bool is_empty_cell(const Text& image);

}  // namespace lura
