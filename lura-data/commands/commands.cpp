/*
 * Turns the program's arguments into one run of one subcommand and an exit status. A table pairs
 * each subcommand's name with a function that describes its options as data; those descriptions
 * are translated into CLI11 options bound to the subcommand's own variables. Parsing fills the
 * variables and then calls the chosen subcommand's callback, so the work itself happens inside the
 * parse call. Parse errors and exceptions end as messages and a status in the shared Tool, and
 * run_tool returns that status after a last check of the output.
 */
#include "lura-data/commands/commands.h"

#include <CLI/CLI.hpp>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <ostream>

#include "console/system/command_line.h"

namespace lura {

namespace {

// The command line is held as a function pointer, so the table can be constexpr while options and
// help texts are made at run time.
struct ToolCommand {
    const char* name;
    const char* summary;  // the line --help shows beside the name
    CommandLine (*command_line)(Tool& tool);
};

// Subcommands are added in this order, which is also the order in which an unknown word's error
// message lists them.
constexpr std::array commands{
    ToolCommand{"info", "Show the release and the files of a data set", info_command_line},
    ToolCommand{"check", "Check every file against the rules of its layout", check_command_line},
    ToolCommand{"dump", "Print the records of the files, field by field", dump_command_line},
    ToolCommand{"export", "Write the data set into a SQLite database", export_command_line},
    ToolCommand{"upgrade", "Bring a release-5.0 or 5.1 set to release 6", upgrade_command_line},
    ToolCommand{"restore", "Put back a set that upgrade or LURAI backed up", restore_command_line},
    ToolCommand{"submissions", "List what was sent where, and what was published",
                submissions_command_line},
    ToolCommand{"items", "List the items, how many publishers each went to", items_command_line},
    ToolCommand{"publishers", "List the publishers, how many items went to each",
                publishers_command_line},
    ToolCommand{"report", "Write the data set as one page for a browser", report_command_line},
};

// Settings made here come before any subcommand is added, and that order matters: CLI11 copies
// fallthrough and the failure message from the parent when a subcommand is created.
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
    // Exactly one subcommand: giving none is a parse error.
    app->require_subcommand(1);
    // An option that a subcommand does not know is tried on the parent, so --version also works
    // after a subcommand's name.
    app->fallthrough();
    app->failure_message([](const CLI::App*, const CLI::Error& error) {
        return "lura-data: " + std::string(error.what()) +
               "\nRun with --help for more information.\n";
    });
    return app;
}

// Visitor over the kinds of pointer an option's value can be. The bool overload wins over the
// template for a bool, making it a flag that takes no argument; other types become options or
// positionals that take a value.
struct AddValue {
    CLI::App& command;
    const CommandOption& option;

    CLI::Option* operator()(bool* flag) const {
        return command.add_flag(option.names, *flag, option.help);
    }
    template <typename Value>
    CLI::Option* operator()(Value* value) const {
        return command.add_option(option.names, *value, option.help);
    }
};

void add_option(CLI::App& command, const CommandOption& option) {
    CLI::Option* added = std::visit(AddValue{command, option}, option.value);
    if (option.required) added->required();
    if (!option.choices.empty()) {
        // The default shown in the help is read from the bound variable at this moment, so it must
        // already hold its default, as the dump format holds "text".
        added->check(CLI::IsMember(option.choices))->capture_default_str();
    }
    // CLI11 takes an empty string from the function as acceptance and other text as the error to
    // show.
    if (option.problem) added->check(CLI::Validator(option.problem, option.value_name));
}

void add_tool_commands(CLI::App& app, Tool& tool) {
    for (const ToolCommand& command : commands) {
        CLI::App& subcommand = *app.add_subcommand(command.name, command.summary);
        // This description is gone after each round, but the callback copied below keeps the
        // variables that the added options write to.
        CommandLine line = command.command_line(tool);
        subcommand.footer(line.footer);
        for (const CommandOption& option : line.options) add_option(subcommand, option);
        subcommand.callback(line.run);
    }
}

std::string subcommand_list(const CLI::App& app) {
    std::string list;
    // The empty filter selects every subcommand added; the call without an argument would give
    // only those that were parsed.
    for (const CLI::App* command : app.get_subcommands({})) {
        list += (list.empty() ? "" : ", ") + command->get_name();
    }
    return list;
}

// The first argument that is not an option, when it names no subcommand:
// the tool takes no other word.
std::optional<std::string> unknown_subcommand(const CLI::App& app, int argc,
                                              const char* const* argv) {
    // Starts at 1 to pass over the program's name. Only the first word without a leading dash is
    // judged.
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
        // Runs the chosen subcommand as well as parsing. What the subcommand throws, unless it is
        // a ParseError, passes through to run_tool.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end here too, with status 0.
        std::optional<std::string> unknown = unknown_subcommand(app, argc, argv);
        // A mistyped name such as "chek" would otherwise give CLI11's general message; this one
        // names the word and lists the choices. Status 0 is excluded so that a request for help is
        // still answered.
        if (error.get_exit_code() != 0 && unknown) {
            report_trouble(tool, *unknown + " is not a subcommand; the subcommands are " +
                                     subcommand_list(app));
        } else if (app.exit(error, tool.out, tool.err) != 0) {
            // CLI11's own nonzero codes are replaced, so that bad arguments give the one status
            // for trouble.
            tool.exit_status = exit_trouble;
        }
    }
}

}  // namespace

int run_tool(Tool& tool, int argc, const char* const* argv) {
    try {
        std::unique_ptr<CLI::App> app = tool_app();
        add_tool_commands(*app, tool);
        parse_and_run(*app, tool, argc, argv);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, to give a plain message.
        report_trouble(tool, "out of memory");
    } catch (const std::exception& error) {
        report_trouble(tool, error.what());
    }
    // Comes after the handlers and before the status is read, so trouble with the output counts
    // whether the subcommand finished or threw.
    check_output(tool);
    return tool.exit_status;
}

}  // namespace lura
