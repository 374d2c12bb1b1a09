// lura-data reading a data directory cut from the fuzzer's bytes: info,
// check and dump (as text and as JSON), one after another on the same
// files. It reads only: the directory stays as it was, whatever it holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "lura-data/commands/commands.h"
#include "lura-data/tool.h"

namespace lura::fuzz {
namespace {

int run_lura_data(Os& os, const std::filesystem::path& drive_c,
                  std::vector<std::string> arguments) {
    std::ostringstream out;
    std::ostringstream err;
    Tool tool{os, out, err};
    arguments.insert(arguments.begin(), "lura-data");
    arguments.push_back(drive_c.string());
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return run_tool(tool, static_cast<int>(argv.size()), argv.data());
}

// Each command in turn on the same directory; the highest status.
int every_command(Os& os, const std::filesystem::path& drive_c) {
    const std::vector<std::vector<std::string>> commands = {
        {"info"}, {"info", "--json"}, {"check"}, {"dump"}, {"dump", "--format", "json"}};
    int highest = 0;
    for (const auto& command : commands) {
        highest = std::max(highest, run_lura_data(os, drive_c, command));
    }
    return highest;
}

}  // namespace
}  // namespace lura::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lura::fuzz;
    Files before =
        cut_files(data, size,
                  {"NAME.DAT", "POEM.DAT", "PUB.DAT", "PUBAMP.DAT", "STATUS.DAT", "POEMS.DAT",
                   "PUBSAMP.DAT", "STAT.DAT", "POEM6.DAT", "PUBAMP6.DAT", "REMIND.DAT"});
    Files after = run_on_drive_c(before, every_command, 2);
    require(after == before, "lura-data changes nothing in the directory");
    return 0;
}
