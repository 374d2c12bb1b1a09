// The subcommands of lura-data, each in a unit of its own, listed in one
// table in commands.cpp, the one unit that includes the parser (its header
// is heavy): each subcommand describes its command line as data.
#pragma once

#include "lura-data/tool.h"

namespace lura {

// Parses the arguments and runs the chosen subcommand; the exit status.
int run_tool(Tool& tool, int argc, const char* const* argv);

// Each gives its subcommand's command line, running against the tool.
CommandLine info_command_line(Tool& tool);
CommandLine check_command_line(Tool& tool);
CommandLine dump_command_line(Tool& tool);
CommandLine export_command_line(Tool& tool);
CommandLine upgrade_command_line(Tool& tool);
CommandLine restore_command_line(Tool& tool);
CommandLine submissions_command_line(Tool& tool);
CommandLine items_command_line(Tool& tool);
CommandLine publishers_command_line(Tool& tool);
CommandLine report_command_line(Tool& tool);

}  // namespace lura
