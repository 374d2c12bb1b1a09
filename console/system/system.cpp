#include "console/system/system.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include "console/files/writer_lock.h"
#include "console/screen/terminal.h"
#include "console/text/quoting.h"

namespace lura {

Date SystemClock::today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

System::System(std::string program_name, ConsoleBackend& backend, Os& os, Drives drives_in,
               Clock& clock)
    : console(backend),
      drives(std::move(drives_in)),
      files(os, drives),
      records(files),
      program_name_(std::move(program_name)),
      clock_(clock) {
    // Nothing shows, and no key is waited for, before the gathered writes;
    // once something shows, the user may have changed any directory.
    files.hold_listings();
    console.before_each_call([this] {
        files.forget_listings();
        settle_records();
    });
    files.before_each_service([this] { settle_records(); });
}

void System::set_error_trap(Handler handler) {
    settle_records();
    handler_ = std::move(handler);
}

void System::handle_error(const RuntimeError& error) {
    // A gathered record write came before the failing operation: its own
    // failure would have been the first.
    RuntimeError first = error;
    try {
        settle_records();
    } catch (const RuntimeError& write_error) {
        first = write_error;
    }
    if (!handler_ || handling_) fatal_error_report(first);
    handling_ = true;
    ending_error_ = error;
    Handler handler = handler_;  // the handler may put another trap in force
    try {
        handler();
        settle_records();
    } catch (const RuntimeError& inner) {
        fatal_error_report(inner);
    }
    // Resumed: the program goes on, past the error.
    ending_error_.reset();
    handling_ = false;
}

void System::fatal_error_report(const RuntimeError& error) {
    ending_error_ = error;
    console.print_line();
    console.print_text(Text(error.what()) + " in " + program_name_);
    console.print_line();
    records.close_all_files();
    console.print_line();
    console.print_text("Hit any key to return to system");
    console.pause();
    console.wait_for_any_key();
    console.print_line();
    throw ProgramEnd{exit_failed};
}

void System::end_program(ExitStatus status) {
    records.close_all_files();
    throw ProgramEnd{status};
}

Text System::current_date_text() {
    Date date = clock_.today();
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100,
                  date.year % 10000);
    return text;
}

int System::run(const std::function<void()>& main_sequence) {
    try {
        try {
            main_sequence();
            settle_records();
        } catch (const RuntimeError& error) {
            handle_error(error);
        } catch (const std::bad_alloc&) {
            handle_error(RuntimeError(ErrorCode::out_of_memory));
        }
        records.close_all_files();
        return status_at_end(exit_done);
    } catch (const ProgramEnd& end) {
        return status_at_end(end.status);
    }
}

int System::status_at_end(int status) const {
    return status == exit_done && !command_failures_.empty() ? exit_failed : status;
}

std::vector<std::string> System::end_report(int status) const {
    std::vector<std::string> lines = drives.notes();
    lines.insert(lines.end(), files.changes().begin(), files.changes().end());
    lines.insert(lines.end(), command_failures_.begin(), command_failures_.end());
    if (status == exit_done) return lines;
    if (ending_error_) {
        lines.push_back(failure_line(*ending_error_));
    } else if (command_failures_.empty() && files.last_absence()) {
        // A run that ends because a file is missing ends on no error of its
        // own.
        lines.push_back(failure_line(*files.last_absence()));
    }
    return lines;
}

namespace {

// Takes the lock of the directory the program starts in; false, said on
// standard error, when another writer holds it or it cannot be taken.
bool take_writer_lock(WriterLock& lock, const std::string& program_name,
                      const ProgramDescription& description, const Drives& drives) {
    std::string data_directory = drives.root(drives.current_drive());
    for (const std::string& component : drives.current_directory(drives.current_drive())) {
        data_directory += "/" + component;
    }
    std::string holder;
    switch (lock.take(data_directory, description.command, holder)) {
        case WriterLock::Outcome::taken:
            return true;
        case WriterLock::Outcome::held:
            std::fprintf(stderr,
                         "%s: %s is being changed by %s; run this again when it has ended\n",
                         program_name.c_str(), quoted_path(data_directory).c_str(), holder.c_str());
            return false;
        case WriterLock::Outcome::failed:
            std::fprintf(stderr, "%s: the lock of %s cannot be taken: %s\n", program_name.c_str(),
                         quoted_path(data_directory).c_str(), holder.c_str());
            return false;
    }
    return false;
}

}  // namespace

int run_on_terminal(const ProgramDescription& description, Arguments arguments,
                    const std::function<int(System&)>& run) {
    if (std::optional<int> answered =
            answer_command_line(description, arguments.argc, arguments.argv)) {
        return *answered;
    }
    const std::string& program_name = description.name;
    Drives drives;
    try {
        drives = Drives::from_environment(Drives::starting_directory());
    } catch (const DriveConfigurationError& error) {
        std::fprintf(stderr, "%s: %s\n", program_name.c_str(), error.what());
        return 1;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "%s: standard input and output must be a terminal\n",
                     program_name.c_str());
        return 1;
    }
    // A write at the file-size limit, the lock's own line among them, fails
    // with EFBIG instead of ending the program unannounced.
    std::signal(SIGXFSZ, SIG_IGN);
    PosixOs os;
    // One writer at a time in the data directory, the one the program
    // starts in; told before the terminal is touched.
    WriterLock lock(os);
    if (description.writes_its_directory &&
        !take_writer_lock(lock, program_name, description, drives)) {
        return 1;
    }
    SystemClock clock;
    std::vector<std::string> report;
    int status = exit_done;
    try {
        std::unique_ptr<ConsoleBackend> terminal = open_terminal();
        System system(program_name, *terminal, os, std::move(drives), clock);
        status = run(system);
        report = system.end_report(status);
    } catch (const std::exception& error) {
        // A terminal that cannot be used, or one that went away.
        std::fprintf(stderr, "%s: %s\n", program_name.c_str(), error.what());
        return 1;
    }
    // Below the last screen, in the shell's scrollback.
    for (const std::string& line : report) std::fprintf(stderr, "%s\n", line.c_str());
    return status;
}

}  // namespace lura
