// MIGR6-0 on a release-5.1 data set cut from the fuzzer's bytes (PUB.DAT,
// PUBSAMP.DAT, POEMS.DAT, STAT.DAT, and outputs of an earlier run).
#include <cstddef>
#include <cstdint>

#include "console/system/system.h"
#include "fuzz/fuzz_checks.h"
#include "migrate60/migr60.h"
#include "tests/support/headless_console.h"
#include "tests/support/test_system.h"

// The cut files are kept as they were before the run, so that the rules at the end can compare
// both states by name and content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lura;
    using namespace lura::fuzz;
    Files before = cut_files(data, size,
                             {"PUB.DAT", "PUBSAMP.DAT", "POEMS.DAT", "STAT.DAT", "PUBAMP6.DAT",
                              "POEM6.DAT", "POEM6.TMP"});
    Files after = run_on_drive_c(before, [](Os& os, const std::filesystem::path& drive_c) {
        HeadlessConsole console;
        console.keys("    ");
        test::FixedClock clock;
        System sys("MIGR6-0", console, os, only_drive_c(drive_c), clock);
        return sys.run([&] {
            // Built inside the callable, the converter is constructed and destroyed within
            // sys.run, so an exception from its constructor is raised there too.
            Migr60 migr(sys);
            conversion_run(migr);
        });
    });
    require_input_kept_or_converted(before, after, "PUBSAMP.DAT", "PUBAMP6.DAT");
    require_input_kept_or_converted(before, after, "POEMS.DAT", "POEM6.DAT");
    // These two files are inputs without a converted form: they must come out byte for byte,
    // whether or not the conversion succeeded.
    require_unchanged(before, after, "PUB.DAT");
    require_unchanged(before, after, "STAT.DAT");
    return 0;
}
