/*
 * Hands run_program the program's description, the command line and start_up, and returns its
 * result as the exit status.
 */
#include "setup/lurai.h"

int main(int argc, char** argv) {
    const lura::ProgramDescription lurai{
        "LURAI", "lurai", "LURAI 6.1",
        "LURAI, the setup program of LURA release 6.1: the computer configuration, printer,\n"
        "author's name and address, item name and publisher categories in NAME.DAT, and a\n"
        "fresh release-6 data set."};
    return lura::run_program<lura::Lurai>(lurai, {argc, argv}, lura::start_up);
}
