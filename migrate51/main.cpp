#include "migrate51/migr51.h"

int main() { return lura::run_program<lura::Migr51>("MIGR5-1", lura::conversion_run); }
