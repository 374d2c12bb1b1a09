// The services of one program run: console, files, record files, the error
// trap, the date and the command interpreter, and the program's end.
#pragma once

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "console/files/drives.h"
#include "console/files/file_services.h"
#include "console/files/os.h"
#include "console/files/record_files.h"
#include "console/screen/console.h"
#include "console/system/command_line.h"
#include "console/text/runtime_error.h"
#include "console/text/text.h"

namespace lura {

struct Date {
    int year = 1980;
    int month = 1;
    int day = 1;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Date today() = 0;
};

// The local date of the machine.
class SystemClock : public Clock {
  public:
    Date today() override;
};

// Unwinds to the program's main when the program ends.
struct ProgramEnd {
    int status = exit_done;
};

// The error trap.
//  - At most one handler is in force. set_error_trap puts one in force; it
//    stays there until the next set_error_trap replaces it.
//  - A run-time error raised inside a protected step (run_protected) goes to
//    the handler in force. When the handler returns, that is its resume_at:
//    the program goes on at the end of the innermost protected step that was
//    running, whose result is false. The whole main sequence is the
//    outermost protected step, so a handler that returns there ends the run.
//  - With no handler in force, or an error raised while a handler runs, the
//    fatal error report ends the program.
//  - A helper that needs a trap of its own for a while (clearing leftovers, a
//    probe whose failure only means "absent") runs its step with
//    run_with_trap, which puts back the trap in force before it when the step
//    is over, however it ends. Only a program's own steps call set_error_trap.
class System {
  public:
    using Handler = std::function<void()>;

    System(std::string program_name, ConsoleBackend& backend, Os& os, Drives drives, Clock& clock);

    void set_error_trap(Handler handler);
    // Runs a protected step; false when an error in it went to the handler.
    template <class Step>
    bool run_protected(Step&& step) {
        try {
            step();
            settle_records();
            return true;
        } catch (const RuntimeError& error) {
            handle_error(error);
            return false;
        } catch (const std::bad_alloc&) {
            // The program's own message follows, as for any failure.
            handle_error(RuntimeError(ErrorCode::out_of_memory));
            return false;
        }
    }
    // Runs a protected step under its own handler, then puts the one before
    // back in force.
    template <class Step>
    bool run_with_trap(Handler handler, Step&& step) {
        TrapRestorer restorer(*this);
        set_error_trap(std::move(handler));
        return run_protected(step);
    }

    // Closes all channels and ends the program; exit_failed after a failure.
    [[noreturn]] void end_program(ExitStatus status = exit_done);
    Text current_date_text();
    // The built-in command interpreter: "X:" and "copy X:*.*".
    void run_command(const Text& line);

    // Runs a program's main sequence to its end; the exit status.
    int run(const std::function<void()>& main_sequence);

    const std::string& program_name() const { return program_name_; }

    // What the shell is told after the terminal is given back: the drive
    // variables that name no directory, every change to the disk in the
    // order done, what a command of the interpreter failed to do and why,
    // and after a failed run (a status other than 0) what failed and why.
    // Nothing for a run that changed nothing.
    std::vector<std::string> end_report(int status) const;

    Console console;
    Drives drives;
    FileServices files;
    RecordFiles records;

  private:
    // Puts back the handler that was in force when it was made.
    class TrapRestorer {
      public:
        explicit TrapRestorer(System& sys) : sys_(sys), before_(sys.handler_) {}
        ~TrapRestorer() { sys_.handler_ = std::move(before_); }
        TrapRestorer(const TrapRestorer&) = delete;
        TrapRestorer& operator=(const TrapRestorer&) = delete;

      private:
        System& sys_;
        Handler before_;
    };

    // The one point where what the record files hold back reaches the disk:
    // before every console call, change of the error trap, file service and
    // command, and at the end of every protected step and of the run. A
    // failed write raises its error here, before whatever came after it.
    void settle_records() { records.write_gathered_records(); }
    void handle_error(const RuntimeError& error);
    // A run that reaches its end after a command failed has failed too.
    int status_at_end(int status) const;
    [[noreturn]] void fatal_error_report(const RuntimeError& error);

    std::string program_name_;
    Clock& clock_;
    Handler handler_;
    bool handling_ = false;
    // The error whose handler is running or ended the program.
    std::optional<RuntimeError> ending_error_;
    // What the command interpreter failed to do, one line each ("copying
    // A:*.*: drive A: is not mapped ..."): the screens say it only briefly.
    std::vector<std::string> command_failures_;
};

// The command line of main() as given.
struct Arguments {
    int argc = 0;
    const char* const* argv = nullptr;
};

// main() of a real program: answers its command line, checks the drives and
// the terminal, sets up the terminal and hands the System to `run`, whose
// result is the exit status.
int run_on_terminal(const ProgramDescription& description, Arguments arguments,
                    const std::function<int(System&)>& run);

// main() of a program whose program-wide state is one Program object built on
// the System. The state outlives the main sequence, so that the handler of
// the error trap can still use it when an error ends that sequence.
template <class Program>
int run_program(const ProgramDescription& description, Arguments arguments,
                void (*main_sequence)(Program&)) {
    return run_on_terminal(description, arguments, [&](System& system) {
        Program program(system);
        return system.run([&] { main_sequence(program); });
    });
}

}  // namespace lura
