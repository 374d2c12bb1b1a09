// The findings of check as lines: one each, but where record after record of
// a file breaks one rule, one line for all of them, with their count, so that
// a set damaged all through stays readable.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "lura-data/check.h"

namespace lura {

// The fewest records of a file breaking one rule that are printed as one
// line.
inline constexpr size_t shortest_summarised_run = 5;

// Each line after the indent, in the order of the findings; a summarised
// rule where it is first broken. With `every_one`, nothing is summarised.
void print_findings(std::ostream& out, const std::vector<Finding>& findings, bool every_one,
                    std::string_view indent = {});

}  // namespace lura
