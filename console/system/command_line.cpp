/*
 * Turns the argument list into either an exit status or leave to run. The parser only records what
 * it saw; the answers come afterwards in a fixed order, refusals first, so a bad argument wins
 * over a valid flag beside it.
 */
#include "console/system/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace lura {

namespace {

std::string help_footer(const ProgramDescription& program) {
    return "It works on the files of the current directory, which is on drive C: unless\n"
           "LURA_DRIVE_C maps that drive elsewhere; LURA_DRIVE_A to LURA_DRIVE_Z map\n"
           "each drive letter to a Linux directory.\n"
           "\n"
           "Exit status: 0 when the run did its work or found nothing to do, 1 when it\n"
           "ended on a failure, 2 for a wrong argument.\n"
           "\n"
           "The manual: man " +
           program.command;
}

void refuse(const ProgramDescription& program, const std::string& reason) {
    std::fprintf(stderr, "%s: %s; see '%s --help'\n", program.command.c_str(), reason.c_str(),
                 program.command.c_str());
}

}  // namespace

std::string version_line(const std::string& release) {
    // The macro must be a string literal, since it is joined to its neighbours at compile time.
    return release + " (LURA " LURA_VERSION ")";
}

std::optional<int> answer_command_line(const ProgramDescription& program, int argc,
                                       const char* const* argv) {
    CLI::App app(program.purpose, program.command);
    app.footer(help_footer(program));
    // Help and version are plain flags, so that an argument beside them is
    // refused like any other.
    app.set_help_flag();
    bool help = false;
    bool version = false;
    app.add_flag("-h,--help", help, "Print this help and exit");
    app.add_flag("--version", version, "Print the program's release and exit");
    // Without this an unknown argument would throw in parse and be refused in the library's words;
    // now it is kept for the check below.
    app.allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        refuse(program, error.what());
        return exit_bad_arguments;
    }
    // Only the first leftover is named: "--help x y" prints no help, refuses 'x' and returns 2.
    if (!app.remaining().empty()) {
        refuse(program, "unknown argument '" + app.remaining().front() + "'");
        return exit_bad_arguments;
    }
    // With both flags given, help wins and the version is not printed.
    if (help) {
        std::fputs(app.help().c_str(), stdout);
        return exit_done;
    }
    if (version) {
        std::printf("%s\n", version_line(program.release).c_str());
        return exit_done;
    }
    return std::nullopt;
}

}  // namespace lura
