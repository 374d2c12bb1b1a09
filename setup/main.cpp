#include "lurai.h"

int main() {
    return lura::run_console_program("LURAI", [](lura::System& system) {
        lura::Lurai lurai(system);
        lura::start_up(lurai);
    });
}
