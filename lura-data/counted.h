// A number with the word it counts, in the singular for one: "1 record",
// "2 records".
#pragma once

#include <cstdint>
#include <string>

namespace lura {

std::string counted(int64_t count, const std::string& word);

}  // namespace lura
