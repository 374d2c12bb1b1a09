// NAME.DAT as any bytes, read by LURAI's settings reader through option C
// (six Enters keep every answer, then a key at the summary) and through
// option D (Poems, then ESC out of the categories), each in a run of its
// own from the banner.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/system/system.h"
#include "fuzz/fuzz_checks.h"
#include "setup/lurai.h"
#include "tests/support/headless_console.h"
#include "tests/support/test_system.h"

namespace lura::fuzz {
namespace {

Program lurai_with_keys(const std::string& keys) {
    return [keys](Os& os, const std::filesystem::path& drive_c) {
        HeadlessConsole console;
        console.keys(keys);
        test::FixedClock clock;
        System sys("LURAI", console, os, only_drive_c(drive_c), clock);
        Lurai lurai(sys);
        return sys.run([&] { start_up(lurai); });
    };
}

}  // namespace
}  // namespace lura::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lura::fuzz;
    Files before = {{"NAME.DAT", std::string(reinterpret_cast<const char*>(data), size)}};
    for (const char* keys : {"C\r\r\r\r\r\rx\x1b", "Da\x1b\x1b"}) {
        Files after = run_on_drive_c(before, lurai_with_keys(keys));
        require(after.count("NAME.DAT") > 0, "NAME.DAT stays");
    }
    return 0;
}
