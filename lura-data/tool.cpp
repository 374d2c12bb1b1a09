#include "lura-data/tool.h"

#include <ostream>

#include "console/system/command_line.h"

namespace lura {

std::unique_ptr<CLI::App> tool_app() {
    auto app = std::make_unique<CLI::App>(
        "lura-data shows, checks, exports and upgrades the files of a LURA data\n"
        "directory: NAME.DAT and the data files of release 5.0, 5.1 or 6. info, check,\n"
        "dump and export only read the files and never write into the data directory;\n"
        "upgrade and restore change the files in it.\n"
        "File names are matched without regard to case, as the LURA programs match them.",
        "lura-data");
    app->footer(
        "Exit status: 0 success (for check: nothing wrong); 1 check found something\n"
        "wrong, or upgrade or restore refused or failed; 2 trouble: bad arguments, a\n"
        "directory that cannot be read, an export that failed.\n\n"
        "Each subcommand's --help says more of it. The manual: man lura-data");
    app->set_version_flag("--version", version_line("lura-data"),
                          "Print the program's release and exit");
    app->require_subcommand(1);
    app->fallthrough();
    return app;
}

int run_tool(CLI::App& app, Tool& tool, int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end here too, with status 0.
        int status = app.exit(error, tool.out, tool.err);
        return status == 0 ? exit_success : exit_trouble;
    } catch (const std::exception& error) {
        report_trouble(tool, error.what());
    }
    return tool.exit_status;
}

void report_trouble(Tool& tool, const std::string& message) {
    tool.err << "lura-data: " << message << "\n";
    tool.exit_status = exit_trouble;
}

std::optional<DataSet> read_data_set_or_report(Tool& tool, const std::string& directory) {
    try {
        return read_data_set(tool.os, directory);
    } catch (const DirectoryError& error) {
        report_trouble(tool, error.what());
        return std::nullopt;
    }
}

CLI::Option* add_directory_argument(CLI::App& command, std::string& directory) {
    directory = ".";
    return command.add_option("DIR", directory,
                              "The LURA data directory (default: the current\n"
                              "directory).");
}

}  // namespace lura
