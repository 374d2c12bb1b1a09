#include "migrate60/migr60.h"

int main() { return lura::run_program<lura::Migr60>("MIGR6-0", lura::conversion_run); }
