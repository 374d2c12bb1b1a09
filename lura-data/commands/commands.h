// The subcommands of lura-data, each in a unit of its own, listed in one
// table in commands.cpp.
#pragma once

#include <CLI/CLI.hpp>

#include "lura-data/tool.h"

namespace lura {

// Every subcommand of the table, added to the tool in the order --help
// shows them.
void add_tool_commands(CLI::App& app, Tool& tool);

// Each gives its subcommand its options, its help and what it runs.
void add_info_command(CLI::App& command, Tool& tool);
void add_check_command(CLI::App& command, Tool& tool);
void add_dump_command(CLI::App& command, Tool& tool);
void add_export_command(CLI::App& command, Tool& tool);
void add_upgrade_command(CLI::App& command, Tool& tool);
void add_restore_command(CLI::App& command, Tool& tool);
void add_submissions_command(CLI::App& command, Tool& tool);
void add_items_command(CLI::App& command, Tool& tool);
void add_publishers_command(CLI::App& command, Tool& tool);
void add_report_command(CLI::App& command, Tool& tool);

}  // namespace lura
