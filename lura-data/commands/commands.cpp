#include "lura-data/commands/commands.h"

#include <array>

namespace lura {

namespace {

struct ToolCommand {
    const char* name;
    const char* summary;  // the line --help shows beside the name
    void (*add)(CLI::App& command, Tool& tool);
};

constexpr std::array commands{
    ToolCommand{"info", "Show the release and the files of a data set", add_info_command},
    ToolCommand{"check", "Check every file against the rules of its layout", add_check_command},
    ToolCommand{"dump", "Print the records of the files, field by field", add_dump_command},
    ToolCommand{"export", "Write the data set into a SQLite database", add_export_command},
    ToolCommand{"upgrade", "Bring a release-5.0 or 5.1 set to release 6", add_upgrade_command},
    ToolCommand{"restore", "Put back the data set that upgrade backed up", add_restore_command},
    ToolCommand{"submissions", "List what was sent where, and what was published",
                add_submissions_command},
    ToolCommand{"items", "List the items, how many publishers each went to", add_items_command},
    ToolCommand{"publishers", "List the publishers, how many items went to each",
                add_publishers_command},
    ToolCommand{"report", "Write the data set as one page for a browser", add_report_command},
};

}  // namespace

void add_tool_commands(CLI::App& app, Tool& tool) {
    for (const ToolCommand& command : commands) {
        command.add(*app.add_subcommand(command.name, command.summary), tool);
    }
}

}  // namespace lura
