#include "lura-data/counted.h"

namespace lura {

std::string counted(int64_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace lura
