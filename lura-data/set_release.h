// Which release a data directory holds, judged by the files that are there.
#pragma once

#include <string>
#include <vector>

#include "lura-data/data_set.h"

namespace lura {

struct SetRelease {
    // "5.0", "5.1", "6", "none" or "mixed".
    std::string name;
    // The data files there of each release, for a mixed set.
    std::vector<std::pair<Release, std::vector<std::string>>> files_by_release;
    // The data files a whole set of the release has and this one lacks.
    std::vector<std::string> missing;
    // What that means, in a sentence or two; empty for a complete set.
    std::string meaning;
};

SetRelease release_of(const DataSet& set);

}  // namespace lura
