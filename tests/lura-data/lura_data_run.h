// The real lura-data binary run on a directory, and data sets made by the
// programs themselves for it to read.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/os.h"
#include "tests/setup/lurai_run.h"

namespace lura::lura_data_test {

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

// How the tool is started: where its standard output goes, and the limits
// it runs under.
struct ToolStart {
    enum class Output {
        captured,     // into ToolResult::out
        full_device,  // /dev/full: every write fails with ENOSPC
        closed,
        closed_pipe,  // a pipe whose reader has gone
    };
    Output output = Output::captured;
    bool sigpipe_ignored = false;
    long address_space_kib = 0;  // as `ulimit -v` sets it; 0 for no limit
    // Where given, takes the captured output a block at a time as it comes,
    // and ToolResult::out stays empty: for outputs larger than a test keeps.
    std::function<void(std::string_view)> take_output = nullptr;
};

// lura-data with the arguments, started in the directory.
ToolResult run_lura_data(const std::vector<std::string>& args,
                         const std::filesystem::path& directory, const ToolStart& start = {});

// lura-data run in this process on the seam, its output caught.
ToolResult run_lura_data_on(Os& os, const std::vector<std::string>& args);

// Every file below the directory with its bytes.
std::map<std::string, std::string> snapshot_of(const std::filesystem::path& directory);
// The names of the files that differ between the two, "" when none does.
std::string differing(const std::map<std::string, std::string>& found,
                      const std::map<std::string, std::string>& expected);

// A fresh release-6 data set and NAME.DAT, made by a full initialization of
// LURAI (key F) on 5 March 2027.
std::unique_ptr<lurai_test::LuraiRun> option_e_set();

}  // namespace lura::lura_data_test
