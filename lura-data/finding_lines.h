// The findings of check as lines: one each, but where record after record of
// a file breaks one rule, one line for all of them, with their count, so that
// a set damaged all through stays readable.
#pragma once

#include <ostream>
#include <string_view>

#include "lura-data/check.h"

namespace lura {

// Each line after the indent, in the order of the findings; a summarised
// rule where it is first broken. Findings checked with every one listed
// have no runs, and each is a line.
void print_findings(std::ostream& out, const Findings& findings, std::string_view indent = {});

}  // namespace lura
