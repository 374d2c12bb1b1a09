#include <iostream>

#include "lura-data/commands.h"
#include "lura-data/tool.h"

int main(int argc, char** argv) {
    lura::PosixOs os;
    lura::Tool tool{os, std::cout, std::cerr};
    std::unique_ptr<CLI::App> app = lura::tool_app();
    lura::add_info_command(*app, tool);
    lura::add_check_command(*app, tool);
    lura::add_dump_command(*app, tool);
    lura::add_export_command(*app, tool);
    lura::add_upgrade_command(*app, tool);
    lura::add_restore_command(*app, tool);
    return lura::run_tool(*app, tool, argc, argv);
}
