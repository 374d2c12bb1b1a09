// MIGR6-0, the converter from release 5.1 to 6.0: its program-wide state and
// the screens of its one pass.
#pragma once

#include <cstdint>

#include "console/system/system.h"

namespace lura {

struct Migr60 {
    explicit Migr60(System& system) : sys(system) {}

    System& sys;
    int16_t last_publisher_index = 0;  // P, from PUB.DAT
    int16_t last_item_index = 0;       // N, from POEMS.DAT
    // The draft this run is writing, which a failed run removes.
    Text draft_in_progress;
};

// The whole program, from the introduction to its end.
[[noreturn]] void conversion_run(Migr60& migr60);

void introduction_screen(Migr60& migr60);
void running_notice(Migr60& migr60);
void publisher_detail_conversion(Migr60& migr60);
void item_conversion(Migr60& migr60);
[[noreturn]] void finish(Migr60& migr60);
[[noreturn]] void missing_files_ending(Migr60& migr60);
// A draft left by an earlier run that cannot be replaced.
[[noreturn]] void writing_problem_ending(Migr60& migr60);

}  // namespace lura
