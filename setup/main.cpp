#include "setup/lurai.h"

int main() { return lura::run_program<lura::Lurai>("LURAI", lura::start_up); }
