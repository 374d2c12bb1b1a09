// Giving the terminal back to the shell on every way out: the program's own
// end, a signal that ends it, a crash, exit() and a stop; taking it again on
// continue.
#pragma once

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <string>

#include "console/screen/screen.h"

namespace lura {

// What the handlers need, prepared in advance so that a handler only reads
// it and makes async-signal-safe calls (write, tcsetattr, tcflush,
// sigaction).
struct TerminalModes {
    int tty_in = STDIN_FILENO;
    int tty_out = STDOUT_FILENO;
    termios shell_mode{};
    termios program_mode{};
    std::string leave_sequence;  // attributes off, cursor on, keypad off, main screen
    std::string enter_sequence;  // alternate screen, keypad on, cursor off
    bool alternate_screen = false;
    // Without an alternate screen the last screen stays where it is, and the
    // shell goes on in row 25, which the programs never write.
    std::string below_screen;
    const Screen* last_screen = nullptr;
    // The window's size at start and what gives it back, where the program
    // asked the terminal to make the window larger; empty where it did not.
    winsize size_at_start{};
    std::string size_back;
    // Written on continue and resize, so that the terminal's watcher draws
    // the screen again.
    int wake_write = -1;
    std::atomic<bool> resized{false};
    std::atomic<bool> continued{false};
    // The watcher draws on its own thread; a signal that gives the terminal
    // back sets leaving and waits while the watcher is drawing, so that no
    // frame follows the shell's modes out. A continue in front clears it.
    std::atomic<bool> leaving{false};
    std::atomic<bool> watcher_drawing{false};
};

void write_all(int fd, const char* data, size_t size);

// Keys typed for the program and not read by it are never the shell's: an
// Enter among them would run a command. Async-signal-safe.
void discard_typed_ahead(const TerminalModes& modes);

// The rows of the screen down to the last one with text, as UTF-8 lines
// without trailing spaces: what the user reads in the shell afterwards when
// the program's screen was the alternate one. Async-signal-safe.
void write_screen_text(int fd, const Screen& screen);

// At the end: the window its size at start again, where the program asked
// for another and the window has changed. Async-signal-safe.
void give_back_size(const TerminalModes& modes);

// The handlers of the signals that end, stop, continue or resize the
// program, and of exit(), for one terminal at a time.
class TerminalRestore {
  public:
    explicit TerminalRestore(TerminalModes& modes) : modes_(modes) {}
    ~TerminalRestore() { restore_signal_handlers(); }
    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;

    // Before ncurses starts: it installs its own handlers only for signals
    // still at their default, and leaves ours alone.
    void install_signal_handlers();
    void restore_signal_handlers();

    // From here on every way out gives the terminal back.
    void take_over();
    // The handlers leave the terminal alone from here on. Whether it is
    // still the program's to give back: false when a handler gave it back
    // already. The handled signals wait until end_release, so that none
    // finds the terminal half restored.
    bool begin_release();
    void end_release();

  private:
    // Every signal there is, at most.
    static constexpr size_t handled_limit = NSIG;

    TerminalModes& modes_;
    std::array<struct sigaction, handled_limit> previous_actions_{};
    std::array<int, handled_limit> handled_signals_{};
    size_t handled_used_ = 0;
    bool taken_over_ = false;
    sigset_t mask_before_release_{};
};

}  // namespace lura
