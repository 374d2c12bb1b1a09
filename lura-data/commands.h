// The subcommands of lura-data, each in a unit of its own that adds it to
// the tool.
#pragma once

#include <CLI/CLI.hpp>

#include "lura-data/tool.h"

namespace lura {

void add_info_command(CLI::App& app, Tool& tool);
void add_check_command(CLI::App& app, Tool& tool);
void add_dump_command(CLI::App& app, Tool& tool);
void add_export_command(CLI::App& app, Tool& tool);
void add_upgrade_command(CLI::App& app, Tool& tool);
void add_restore_command(CLI::App& app, Tool& tool);

}  // namespace lura
