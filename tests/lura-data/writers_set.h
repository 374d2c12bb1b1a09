// A release-5.0 set as a writer with years of records has one: scattered
// item rows, dates in 1993, 1994 and 1995, CP437 letters in a title and a
// name, a publisher never used and an item never sent.
#pragma once

#include <vector>

#include "tests/migrate51/data_set50.h"

namespace lura::lura_data_test {

// The packed date.
Text packed(int year, int month, int day);

// The set on drive C:, with more items after its own and more cells.
void write_writers_set(const test::TempDrives& drives,
                       const std::vector<migr51_test::Item>& more_items = {},
                       const std::vector<migr51_test::Cell>& more_cells = {});

}  // namespace lura::lura_data_test
