#include "migr51.h"

int main() {
    return lura::run_console_program("MIGR5-1", [](lura::System& system) {
        lura::Migr51 migr51(system);
        lura::conversion_run(migr51);
    });
}
