// MIGR5-1, the converter of a release-5.0 data set to release 5.1: its
// program-wide state and its screens, from the opening screen to the end.
#pragma once

#include <array>
#include <cstdint>

#include "console/system/system.h"
#include "migrate51/record_table.h"

namespace lura {

struct Migr51 {
    explicit Migr51(System& system) : sys(system) {}

    System& sys;

    Text missing_file_name;
    // The item file of step 1, the publisher detail records of step 2. It
    // grows with the file.
    RecordTable record_table;
    int16_t last_item_index = 0;       // N
    int16_t item_row = 0;              // k
    int16_t last_publisher_index = 0;  // P
    bool found = false;
    float progress_factor = 0;
    int16_t percentage_shown = 0;
    // The matrix part of STATUS.DAT, rows 0 to 200 at most, marked in memory;
    // the rest of the file is copied as it is.
    Text status_matrix;
    int64_t status_file_length = 0;
    // The draft this run is writing, which a failed run removes.
    Text draft_in_progress;
};

// The whole program, from the opening screen to its end.
[[noreturn]] void conversion_run(Migr51& migr51);

void opening_screen(Migr51& migr51);
void item_file_step(Migr51& migr51);
void publisher_detail_step(Migr51& migr51);
void status_matrix_step(Migr51& migr51);
[[noreturn]] void closing_lines(Migr51& migr51);

// Ends the run when one of the named files is absent; an empty name is none.
void check_inputs(Migr51& migr51, const std::array<const char*, 3>& names);
[[noreturn]] void missing_file_message(Migr51& migr51);
[[noreturn]] void missing_pubamp_lines(Migr51& migr51);
void put_problem_trap(Migr51& migr51, const Text& message);
[[noreturn]] void problem_screen(Migr51& migr51, const Text& message);

}  // namespace lura
