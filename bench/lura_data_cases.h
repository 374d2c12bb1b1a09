// lura-data's upgrade and check in-process, each beside the least work that
// gives its result. The upgrade's: read each input once, write each output
// once (the backup's copies and its record, then the converted files), each
// synced before its rename and each directory after; check's: read the
// files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "bench/baseline_work.h"

namespace lura::bench {

// `inputs` gives a data set of release 5.0. The cases run on the medium
// named, in a new directory under `parent`.
void add_upgrade_case(const std::string& name, const std::function<Files()>& inputs,
                      const std::string& medium, const std::filesystem::path& parent);
void add_check_case(const std::string& name, const std::function<Files()>& inputs,
                    const std::string& medium, const std::filesystem::path& parent);

}  // namespace lura::bench
