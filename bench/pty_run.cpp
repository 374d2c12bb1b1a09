/*
 * Times a program from just before its fork until it has been waited for, either on a pseudo
 * terminal that is fed scripted keys or with the caller's own standard streams. Both ways start
 * the child through exec_in and read its end through exit_status. On the terminal the parent
 * gathers output until the current step's text appears, types that step's key and goes on to the
 * next. The child is waited for once reading the terminal ends.
 */
#include "bench/pty_run.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace lura::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into argv's own strings, so argv must outlive the result. execv finds the end
// of the list by the null.
std::vector<char*> c_arguments(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    return arguments;
}

// Runs in the forked child, so it leaves by _exit: a return or a throw would carry on with the
// parent's code in a second process. The parent sees a failed chdir or execv as status 127. An
// empty directory means staying in the current one.
[[noreturn]] void exec_in(const std::vector<std::string>& argv,
                          const std::filesystem::path& directory) {
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(127);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LURA_DRIVE_C");
    std::vector<char*> arguments = c_arguments(argv);
    ::execv(arguments[0], arguments.data());
    ::_exit(127);
}

void type(int terminal, const std::string& key) {
    if (::write(terminal, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
        throw std::runtime_error("typing a key");
    }
}

// A child ended by a signal has no exit status and gives -1.
int exit_status(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

}  // namespace

ProcessRun run_on_pty(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                      const std::vector<KeyStep>& steps) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    int terminal = -1;
    Clock::time_point start = Clock::now();
    pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) throw std::runtime_error("forkpty");
    if (child == 0) exec_in(argv, directory);

    ProcessRun run;
    std::string screen;
    size_t step = 0;
    // Counted from before the fork and looked at once a turn, so the half-second poll below can
    // overrun it slightly.
    Clock::time_point deadline = start + std::chrono::minutes(1);
    char buffer[65536];
    for (;;) {
        struct pollfd input {
            terminal, POLLIN, 0
        };
        if (Clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::close(terminal);
            throw std::runtime_error("the program did not end: " + argv[0]);
        }
        if (::poll(&input, 1, 500) <= 0) {
            // A key typed before the program asks is thrown away: one that
            // nothing answered is typed again.
            if (step > 0 && screen.empty()) type(terminal, steps[step - 1].key);
            continue;
        }
        ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EIO: the program has ended
        run.output_bytes += static_cast<size_t>(got);
        screen.append(buffer, static_cast<size_t>(got));
        if (step == steps.size()) continue;
        // The search covers all output since the last key, so a text split between two reads,
        // "Rea" and then "dy", is still found.
        if (screen.find(steps[step].shows) == std::string::npos) continue;
        type(terminal, steps[step].key);
        // The next step must match only what is shown after this key. An empty screen also marks
        // the key as not yet answered, for the retyping above.
        screen.clear();
        ++step;
    }
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(terminal);
    // A program that ends with steps left gives -1 even if it exited with 0: after two keys of
    // three, step is 2 and the size 3.
    run.status = step == steps.size() ? exit_status(wait_status) : -1;
    return run;
}

ProcessRun run_process(const std::vector<std::string>& argv) {
    Clock::time_point start = Clock::now();
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) exec_in(argv, {});
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    ProcessRun run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.status = exit_status(wait_status);
    return run;
}

}  // namespace lura::bench
