/*
 * Joins numbers and words into phrases for report lines.
 */
#include "lura-data/counted.h"

namespace lura {

std::string counted(int64_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string listed(const std::vector<std::string>& words, const std::string& conjunction) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        // Two words give "a and b", three "a, b and c"; none gives empty text.
        if (i > 0) text += i + 1 == words.size() ? " " + conjunction + " " : ", ";
        text += words[i];
    }
    return text;
}

}  // namespace lura
