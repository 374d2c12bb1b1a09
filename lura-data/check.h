// What lura-data check finds in a data set: one finding per rule of the
// layouts that a file breaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lura-data/data_set.h"

namespace lura {

struct Finding {
    std::string file;
    int32_t record = 0;  // 0: the file as a whole
    std::string text;
    bool note = false;  // worth knowing, but nothing wrong
    // The text without what is the record's own, where it has any: record
    // after record breaking one rule is one line of the output.
    std::string rule;
};

// The finding on each file of release 5.0 beside one of release 6, which an
// upgrade cut short leaves, and which a rerun completes.
inline constexpr char release50_beside_release6[] = "a file of release 5.0 beside a release-6 set";

std::vector<Finding> check_data_set(const DataSet& set);
// "FILE record N: what is wrong".
std::string finding_line(const Finding& finding);

}  // namespace lura
