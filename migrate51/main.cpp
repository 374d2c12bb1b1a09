/*
 * Hands the program's names, its description and conversion_run to run_program, whose result
 * becomes the exit status of the process.
 */
#include "migrate51/migr51.h"

int main(int argc, char** argv) {
    const lura::ProgramDescription migr51{
        "MIGR5-1", "migr5-1", "MIGR5-1",
        "MIGR5-1 converts the release-5.0 LURA data set in the current directory to\n"
        "release 5.1, deleting the release-5.0 files it has converted."};
    return lura::run_program<lura::Migr51>(migr51, {argc, argv}, lura::conversion_run);
}
