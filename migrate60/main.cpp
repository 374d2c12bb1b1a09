/*
 * Describes the converter for its console texts and lets run_program build the Migr60 state and
 * carry out conversion_run.
 */
#include "migrate60/migr60.h"

int main(int argc, char** argv) {
    const lura::ProgramDescription migr60{
        "MIGR6-0", "migr6-0", "MIGR6-0",
        "MIGR6-0 converts the release-5.1 LURA data set in the current directory to\n"
        "release 6.0, deleting the release-5.1 files it has converted."};
    return lura::run_program<lura::Migr60>(migr60, {argc, argv}, lura::conversion_run);
}
