#include "migr60.h"

int main() {
    return lura::run_console_program("MIGR6-0", [](lura::System& system) {
        lura::Migr60 migr(system);
        lura::conversion_run(migr);
    });
}
