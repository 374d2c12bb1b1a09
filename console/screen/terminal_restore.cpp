#include "console/screen/terminal_restore.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "console/text/cp437.h"

namespace lura {

namespace {

// Signals that end the program: the terminal is restored first, then the
// signal takes its normal course. A signal ignored at start (nohup, a
// background job) stays ignored. The real-time signals end it too.
constexpr std::array<int, 14> ending_signals = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT,   SIGUSR1,
                                                SIGUSR2, SIGALRM, SIGPIPE,   SIGVTALRM, SIGPROF,
                                                SIGPOLL, SIGXCPU, SIGSTKFLT, SIGPWR};
// Raised by the program's own faults, so handled even where ignored at start.
constexpr std::array<int, 7> crash_signals = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                              SIGABRT, SIGTRAP, SIGSYS};
constexpr std::array<int, 3> session_signals = {SIGTSTP, SIGCONT, SIGWINCH};

// The one terminal of the process, for the signal handlers and the exit
// handler, which have no other way to find it. Null while none is held.
std::atomic<TerminalModes*> active_terminal{nullptr};

// Async-signal-safe. Ending, the program also leaves its last screen in the
// shell's scrollback and gives the window its size back.
void leave_terminal(const TerminalModes& modes, bool ending) {
    write_all(modes.tty_out, modes.below_screen.data(), modes.below_screen.size());
    write_all(modes.tty_out, modes.leave_sequence.data(), modes.leave_sequence.size());
    tcsetattr(modes.tty_in, TCSANOW, &modes.shell_mode);
    discard_typed_ahead(modes);
    if (ending) give_back_size(modes);
    if (ending && modes.alternate_screen && modes.last_screen != nullptr) {
        write_screen_text(modes.tty_out, *modes.last_screen);
    }
}

// Async-signal-safe.
void enter_terminal(const TerminalModes& modes) {
    tcsetattr(modes.tty_in, TCSANOW, &modes.program_mode);
    write_all(modes.tty_out, modes.enter_sequence.data(), modes.enter_sequence.size());
}

// Async-signal-safe. A watcher stuck past a tenth of a second is not waited
// for further.
void hold_off_the_watcher(TerminalModes& modes) {
    modes.leaving = true;
    for (int waited_ms = 0; modes.watcher_drawing && waited_ms < 100; ++waited_ms) {
        timespec one_ms{0, 1000 * 1000};
        nanosleep(&one_ms, nullptr);
    }
}

void wake_watcher(const TerminalModes& modes) {
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::write(modes.wake_write, &byte, 1);
}

void set_default_action(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void on_ending_signal(int signal_number) {
    int saved_errno = errno;
    if (TerminalModes* modes = active_terminal.exchange(nullptr)) {
        hold_off_the_watcher(*modes);
        leave_terminal(*modes, true);
    }
    // Blocked while this handler runs, the signal is delivered again with
    // its default action as soon as the handler returns; a fault repeats.
    set_default_action(signal_number);
    raise(signal_number);
    errno = saved_errno;
}

void on_stop(int) {
    int saved_errno = errno;
    if (TerminalModes* modes = active_terminal.load()) {
        hold_off_the_watcher(*modes);
        leave_terminal(*modes, false);
    }
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t just_stop;
    sigemptyset(&just_stop);
    sigaddset(&just_stop, SIGTSTP);
    raise(SIGTSTP);
    // The process stops here until SIGCONT, whose handler sets the terminal
    // up again.
    pthread_sigmask(SIG_UNBLOCK, &just_stop, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    errno = saved_errno;
}

void on_continue(int) {
    int saved_errno = errno;
    if (TerminalModes* modes = active_terminal.load()) {
        // Continued in the background, the terminal belongs to the shell;
        // the next SIGCONT, with the program back in front, sets it up.
        if (tcgetpgrp(modes->tty_in) == getpgrp()) {
            enter_terminal(*modes);
            modes->leaving = false;
            modes->continued = true;
            wake_watcher(*modes);
        }
    }
    errno = saved_errno;
}

void on_resize(int) {
    int saved_errno = errno;
    if (TerminalModes* modes = active_terminal.load()) {
        modes->resized = true;
        wake_watcher(*modes);
    }
    errno = saved_errno;
}

// A program that calls exit() with the terminal still set up.
void restore_at_exit() {
    if (TerminalModes* modes = active_terminal.exchange(nullptr)) leave_terminal(*modes, true);
}

}  // namespace

void discard_typed_ahead(const TerminalModes& modes) { tcflush(modes.tty_in, TCIFLUSH); }

void give_back_size(const TerminalModes& modes) {
    winsize now{};
    if (modes.size_back.empty() || ioctl(modes.tty_out, TIOCGWINSZ, &now) != 0) return;
    if (now.ws_row == modes.size_at_start.ws_row && now.ws_col == modes.size_at_start.ws_col) {
        return;
    }
    write_all(modes.tty_out, modes.size_back.data(), modes.size_back.size());
}

void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // the terminal is gone; nothing more to do
        }
    }
}

void write_screen_text(int fd, const Screen& screen) {
    int last_row = 0;
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            if (cp437_glyph(screen.cell(row, column).ch) != " ") last_row = row;
        }
    }
    for (int row = 1; row <= last_row; ++row) {
        char line[Screen::columns * 4 + 1];
        size_t length = 0;
        size_t text_end = 0;
        for (int column = 1; column <= Screen::columns; ++column) {
            std::string_view glyph = cp437_glyph(screen.cell(row, column).ch);
            std::memcpy(line + length, glyph.data(), glyph.size());
            length += glyph.size();
            if (glyph != " ") text_end = length;
        }
        line[text_end] = '\n';
        write_all(fd, line, text_end + 1);
    }
}

void TerminalRestore::install_signal_handlers() {
    sigset_t mask;
    sigemptyset(&mask);
    for (int s : ending_signals) sigaddset(&mask, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&mask, s);
    for (int s : session_signals) sigaddset(&mask, s);

    auto install = [&](int signal_number, void (*handler)(int), bool keep_ignored) {
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_mask = mask;
        action.sa_flags = SA_RESTART;
        struct sigaction previous {};
        sigaction(signal_number, nullptr, &previous);
        if (keep_ignored && previous.sa_handler == SIG_IGN) return;
        sigaction(signal_number, &action, &previous);
        handled_signals_[handled_used_] = signal_number;
        previous_actions_[handled_used_] = previous;
        ++handled_used_;
    };
    for (int s : ending_signals) install(s, on_ending_signal, true);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) install(s, on_ending_signal, true);
    for (int s : crash_signals) install(s, on_ending_signal, false);
    install(SIGTSTP, on_stop, true);
    install(SIGCONT, on_continue, false);
    install(SIGWINCH, on_resize, false);
    // A write at the file-size limit fails with EFBIG instead, and the step
    // that made it ends on its problem screen. Ignored to the end: the report
    // on standard error is a write too.
    signal(SIGXFSZ, SIG_IGN);
}

void TerminalRestore::restore_signal_handlers() {
    for (size_t i = 0; i < handled_used_; ++i) {
        sigaction(handled_signals_[i], &previous_actions_[i], nullptr);
    }
    handled_used_ = 0;
}

void TerminalRestore::take_over() {
    static const bool exit_handler = [] {
#if defined(__SANITIZE_ADDRESS__)
        // A sanitizer's report ends the program with _exit.
        __sanitizer_set_death_callback(restore_at_exit);
#endif
        return std::atexit(restore_at_exit) == 0;
    }();
    (void)exit_handler;
    active_terminal = &modes_;
    taken_over_ = true;
}

bool TerminalRestore::begin_release() {
    sigset_t handled;
    sigemptyset(&handled);
    for (size_t i = 0; i < handled_used_; ++i) sigaddset(&handled, handled_signals_[i]);
    pthread_sigmask(SIG_BLOCK, &handled, &mask_before_release_);
    if (!taken_over_) return true;
    taken_over_ = false;
    TerminalModes* expected = &modes_;
    return active_terminal.compare_exchange_strong(expected, nullptr);
}

void TerminalRestore::end_release() {
    restore_signal_handlers();
    pthread_sigmask(SIG_SETMASK, &mask_before_release_, nullptr);
}

}  // namespace lura
