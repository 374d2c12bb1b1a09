#include "lura-data/tool.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>

#include "console/system/command_line.h"
#include "console/text/quoting.h"
#include "lura-data/output.h"

namespace lura {

std::unique_ptr<CLI::App> tool_app() {
    auto app = std::make_unique<CLI::App>(
        "lura-data shows, checks, exports and upgrades the files of a LURA data\n"
        "directory: NAME.DAT and the data files of release 5.0, 5.1 or 6. info, check,\n"
        "dump, export, submissions, items, publishers and report only read the files,\n"
        "of any release as they are, and never write into the data directory; upgrade\n"
        "and restore change the files in it.\n"
        "File names are matched without regard to case, as the LURA programs match them.",
        "lura-data");
    app->footer(
        "Exit status: 0 success (for check: nothing wrong); 1 check found something\n"
        "wrong, or upgrade or restore refused or failed; 2 trouble: bad arguments, a\n"
        "directory or a file that dump or export cannot read, an export that failed,\n"
        "output that could not be written (a full disk; a pipe whose reader has gone\n"
        "ends it quietly), too little memory.\n\n"
        "Each subcommand's --help says more of it. The manual: man lura-data");
    app->set_version_flag("--version", version_line("lura-data"),
                          "Print the program's release and exit");
    app->require_subcommand(1);
    app->fallthrough();
    app->failure_message([](const CLI::App*, const CLI::Error& error) {
        return "lura-data: " + std::string(error.what()) +
               "\nRun with --help for more information.\n";
    });
    return app;
}

namespace {

std::string subcommand_list(const CLI::App& app) {
    std::string list;
    for (const CLI::App* command : app.get_subcommands({})) {
        list += (list.empty() ? "" : ", ") + command->get_name();
    }
    return list;
}

// The first argument that is not an option, when it names no subcommand:
// the tool takes no other word.
std::optional<std::string> unknown_subcommand(const CLI::App& app, int argc,
                                              const char* const* argv) {
    for (int n = 1; n < argc; ++n) {
        std::string arg = argv[n];
        if (arg.starts_with("-")) continue;
        for (const CLI::App* command : app.get_subcommands({})) {
            if (command->check_name(arg)) return std::nullopt;
        }
        return arg;
    }
    return std::nullopt;
}

void parse_and_run(CLI::App& app, Tool& tool, int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end here too, with status 0.
        std::optional<std::string> unknown = unknown_subcommand(app, argc, argv);
        if (error.get_exit_code() != 0 && unknown) {
            report_trouble(tool, *unknown + " is not a subcommand; the subcommands are " +
                                     subcommand_list(app));
        } else if (app.exit(error, tool.out, tool.err) != 0) {
            tool.exit_status = exit_trouble;
        }
    }
}

// A write that failed is trouble; a pipe closed by its reader quietly so, as
// for grep and git.
void check_output(Tool& tool) {
    tool.out.flush();
    if (tool.out) return;
    tool.exit_status = exit_trouble;
    auto* output = dynamic_cast<const CheckedOutput*>(tool.out.rdbuf());
    int error = output ? output->error() : EIO;
    if (error == EPIPE) return;
    report_trouble(tool, std::string("write error on standard output: ") + std::strerror(error));
}

}  // namespace

int run_tool(CLI::App& app, Tool& tool, int argc, const char* const* argv) {
    try {
        parse_and_run(app, tool, argc, argv);
    } catch (const std::bad_alloc&) {
        report_trouble(tool, "out of memory");
    } catch (const std::exception& error) {
        report_trouble(tool, error.what());
    }
    check_output(tool);
    return tool.exit_status;
}

void report_trouble(Tool& tool, const std::string& message) {
    tool.err << "lura-data: " << message << "\n";
    tool.exit_status = exit_trouble;
}

std::optional<DataSet> read_data_set_or_report(Tool& tool, const std::string& directory,
                                               FoundFile::Contents contents) {
    note_writer_at_work(tool, directory);
    try {
        return read_data_set(tool.os, directory, contents);
    } catch (const DirectoryError& error) {
        report_trouble(tool, error.what());
        return std::nullopt;
    }
}

bool all_files_readable(Tool& tool, const DataSet& set, const std::string& consequence) {
    bool readable = true;
    for (const FoundFile& file : set.files) {
        if (file.is_readable()) continue;
        report_trouble(tool, std::string(file.name()) + " " + file.state_text() + consequence);
        readable = false;
    }
    return readable;
}

bool lock_for_writing(Tool& tool, WriterLock& lock, const std::string& directory,
                      const std::string& command) {
    FileStatus status;
    if (tool.os.stat(directory, status) != 0 || !status.is_directory) return true;
    std::string holder;
    switch (lock.take(directory, command, holder)) {
        case WriterLock::Outcome::taken:
            return true;
        case WriterLock::Outcome::held:
            tool.err << command << ": " << quoted_path(directory) << " is being changed by "
                     << holder << "; run this again when it has ended. Nothing was changed.\n";
            break;
        case WriterLock::Outcome::failed:
            tool.err << command << ": the lock of " << quoted_path(directory)
                     << " cannot be taken: " << holder << ". Nothing was changed.\n";
            break;
    }
    tool.exit_status = exit_findings;
    return false;
}

void note_writer_at_work(Tool& tool, const std::string& directory) {
    std::string holder = writer_at_work(tool.os, directory);
    if (holder.empty()) return;
    tool.err << "lura-data: note: " << quoted_path(directory) << " is being changed by " << holder
             << " now; what is read may be of a set cut short\n";
}

CLI::Option* add_directory_argument(CLI::App& command, std::string& directory) {
    directory = ".";
    return command.add_option("DIR", directory,
                              "The LURA data directory (default: the current\n"
                              "directory).");
}

}  // namespace lura
