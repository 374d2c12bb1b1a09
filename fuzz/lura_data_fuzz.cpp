// lura-data reading a data directory cut from the fuzzer's bytes: info,
// check and dump (as text and as JSON), each on the same files. It reads
// only: the directory stays as it was, whatever it holds.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "lura-data/commands.h"
#include "lura-data/tool.h"

namespace lura::fuzz {
namespace {

Program lura_data(std::vector<std::string> arguments) {
    return [arguments](Os& os, const std::filesystem::path& drive_c) {
        std::ostringstream out;
        std::ostringstream err;
        Tool tool{os, out, err};
        std::unique_ptr<CLI::App> app = tool_app();
        add_info_command(*app, tool);
        add_check_command(*app, tool);
        add_dump_command(*app, tool);
        std::vector<std::string> words = {"lura-data"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        words.push_back(drive_c.string());
        std::vector<const char*> argv;
        for (const std::string& word : words) argv.push_back(word.c_str());
        return run_tool(*app, tool, static_cast<int>(argv.size()), argv.data());
    };
}

}  // namespace
}  // namespace lura::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lura::fuzz;
    Files before =
        cut_files(data, size,
                  {"NAME.DAT", "POEM.DAT", "PUB.DAT", "PUBAMP.DAT", "STATUS.DAT", "POEMS.DAT",
                   "PUBSAMP.DAT", "STAT.DAT", "POEM6.DAT", "PUBAMP6.DAT", "REMIND.DAT"});
    const std::vector<std::vector<std::string>> commands = {
        {"info"}, {"info", "--json"}, {"check"}, {"dump"}, {"dump", "--format", "json"}};
    for (const auto& command : commands) {
        Files after = run_on_drive_c(before, lura_data(command), 2);
        require(after == before, "lura-data " + command[0] + " changes nothing in the directory");
    }
    return 0;
}
