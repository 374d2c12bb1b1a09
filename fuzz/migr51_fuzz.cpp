// MIGR5-1 on a release-5.0 data set cut from the fuzzer's bytes (POEM.DAT,
// PUB.DAT, PUBAMP.DAT, STATUS.DAT, and outputs of an earlier run).
#include <cstddef>
#include <cstdint>

#include "console/system/system.h"
#include "fuzz/fuzz_checks.h"
#include "migrate51/migr51.h"
#include "tests/support/headless_console.h"
#include "tests/support/test_system.h"

// The run is judged by the bytes it leaves on disk: the files cut from the input are compared with
// those found afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lura;
    using namespace lura::fuzz;
    Files before = cut_files(data, size,
                             {"POEM.DAT", "PUB.DAT", "PUBAMP.DAT", "STATUS.DAT", "POEMS.DAT",
                              "PUBSAMP.DAT", "STAT.DAT"});
    Files after = run_on_drive_c(before, [](Os& os, const std::filesystem::path& drive_c) {
        // Console, clock and System are built inside the callback, so one input's run hands no
        // state to the next. The spaces are handed over beforehand, as nobody is there to press a
        // key.
        HeadlessConsole console;
        console.keys("    ");
        test::FixedClock clock;
        System sys("MIGR5-1", console, os, only_drive_c(drive_c), clock);
        Migr51 migr51(sys);
        return sys.run([&] { conversion_run(migr51); });
    });
    // Each pair is an input and the file that may take its place. PUB.DAT has no such successor,
    // so its bytes must stay equal.
    require_input_kept_or_converted(before, after, "POEM.DAT", "POEMS.DAT");
    require_input_kept_or_converted(before, after, "PUBAMP.DAT", "PUBSAMP.DAT");
    require_input_kept_or_converted(before, after, "STATUS.DAT", "STAT.DAT");
    require_unchanged(before, after, "PUB.DAT");
    return 0;
}
