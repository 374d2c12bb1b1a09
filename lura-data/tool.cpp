#include "lura-data/tool.h"

#include <ostream>

namespace lura {

std::unique_ptr<CLI::App> tool_app() {
    auto app = std::make_unique<CLI::App>(
        "lura-data shows, checks and exports the files of a LURA data directory: NAME.DAT "
        "and the data files of release 5.0, 5.1 or 6. It reads the files only and never "
        "writes into the data directory. File names are matched without regard to case, as "
        "the LURA programs match them.\n\n"
        "Exit status: 0 success (check: nothing wrong), 1 check found something wrong, 2 bad "
        "arguments or a directory that cannot be read.",
        "lura-data");
    app->require_subcommand(1);
    app->fallthrough();
    return app;
}

int run_tool(CLI::App& app, Tool& tool, int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help, tool.out, tool.err);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help, tool.out, tool.err);
    } catch (const CLI::ParseError& error) {
        app.exit(error, tool.out, tool.err);
        return exit_trouble;
    }
    return tool.exit_status;
}

void report_trouble(Tool& tool, const std::string& message) {
    tool.err << "lura-data: " << message << "\n";
    tool.exit_status = exit_trouble;
}

CLI::Option* add_directory_argument(CLI::App& command, std::string& directory) {
    directory = ".";
    return command.add_option("DIR", directory,
                              "The LURA data directory (default: the current directory).");
}

}  // namespace lura
