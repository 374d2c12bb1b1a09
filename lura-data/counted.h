// A number with the word it counts, in the singular for one: "1 record",
// "2 records"; and words listed as a sentence lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lura {

std::string counted(int64_t count, const std::string& word);
// "POEM.DAT, PUBAMP.DAT and PUB.DAT", with "and" or "or" before the last.
std::string listed(const std::vector<std::string>& words, const std::string& conjunction);

}  // namespace lura
