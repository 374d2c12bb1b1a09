#include "console/screen/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "console/screen/key_map.h"
#include "console/text/cp437.h"

namespace lura {

namespace {

constexpr int escape_delay_ms = 25;
constexpr auto pause_length = std::chrono::milliseconds(400);

// PC colour numbers in curses' order of red, green and blue bits.
constexpr std::array<short, 8> curses_colours = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                 COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                 COLOR_YELLOW, COLOR_WHITE};

// Signals that end the program: the terminal is restored first, then the
// signal takes its normal course. A signal ignored at start (nohup, a
// background job) stays ignored.
constexpr std::array<int, 4> ending_signals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 5> crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array<int, 3> session_signals = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr size_t handled_count =
    ending_signals.size() + crash_signals.size() + session_signals.size();

// What the signal handlers need, prepared in advance so that a handler only
// reads it and makes async-signal-safe calls (write, tcsetattr, sigaction).
struct SignalState {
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
    int wake_read = -1;
    int wake_write = -1;
    std::atomic<bool> resized{false};
    std::atomic<bool> continued{false};
};

// The one terminal of the process, for the signal handlers and the exit
// handler, which have no other way to find it. Null while none is set up.
std::atomic<SignalState*> active_terminal{nullptr};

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

// The rows of the screen down to the last one with text, as UTF-8 lines
// without trailing spaces: what the user reads in the shell afterwards when
// the program's screen was the alternate one. Async-signal-safe.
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

// Async-signal-safe.
void leave_terminal(const SignalState& state, bool show_last_screen) {
    write_all(state.tty_out, state.below_screen.data(), state.below_screen.size());
    write_all(state.tty_out, state.leave_sequence.data(), state.leave_sequence.size());
    tcsetattr(state.tty_in, TCSANOW, &state.shell_mode);
    if (show_last_screen && state.alternate_screen && state.last_screen != nullptr) {
        write_screen_text(state.tty_out, *state.last_screen);
    }
}

// Async-signal-safe.
void enter_terminal(const SignalState& state) {
    tcsetattr(state.tty_in, TCSANOW, &state.program_mode);
    write_all(state.tty_out, state.enter_sequence.data(), state.enter_sequence.size());
}

void wake_main_loop(const SignalState& state) {
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::write(state.wake_write, &byte, 1);
}

void set_default_action(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void on_ending_signal(int signal_number) {
    int saved_errno = errno;
    if (SignalState* state = active_terminal.exchange(nullptr)) leave_terminal(*state, true);
    // Blocked while this handler runs, the signal is delivered again with
    // its default action as soon as the handler returns; a fault repeats.
    set_default_action(signal_number);
    raise(signal_number);
    errno = saved_errno;
}

void on_stop(int) {
    int saved_errno = errno;
    if (SignalState* state = active_terminal.load()) leave_terminal(*state, false);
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
    if (SignalState* state = active_terminal.load()) {
        // Continued in the background, the terminal belongs to the shell;
        // the next SIGCONT, with the program back in front, sets it up.
        if (tcgetpgrp(state->tty_in) == getpgrp()) {
            enter_terminal(*state);
            state->continued = true;
            wake_main_loop(*state);
        }
    }
    errno = saved_errno;
}

void on_resize(int) {
    int saved_errno = errno;
    if (SignalState* state = active_terminal.load()) {
        state->resized = true;
        wake_main_loop(*state);
    }
    errno = saved_errno;
}

// A program that calls exit() with the terminal still set up.
void restore_at_exit() {
    if (SignalState* state = active_terminal.exchange(nullptr)) leave_terminal(*state, true);
}

// ncurses padding ("$<5>") is a delay for slow terminals; the handlers
// write capabilities straight to the terminal, without it.
std::string without_padding(const char* value) {
    std::string result;
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return result;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        result += *p;
    }
    return result;
}

std::string capability(const char* name) { return without_padding(tigetstr(name)); }

// ncurses needs a character-type locale for wide characters. Without any
// locale set (C or POSIX) the terminal is taken to be a UTF-8 one, as
// terminals are today; a locale the user chose is kept.
void choose_locale() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr || std::strcmp(current, "C") == 0 ||
        std::strcmp(current, "POSIX") == 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

class Terminal : public ConsoleBackend {
  public:
    Terminal();
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void show(const Screen& screen) override;
    std::optional<Key> take_key(bool wait) override;
    void pause() override;

  private:
    struct Style {
        attr_t attributes;
        short pair;
    };

    void install_signal_handlers();
    void restore_signal_handlers();
    void set_up_colours();
    Style style(const Cell& cell) const;
    int colour_pair(int foreground, int background) const;
    void service_events();
    void check_size();
    void redraw();
    void draw_changes();
    void draw_notice();
    void place_cursor();
    void read_input();
    // Waits for a key or a signal's wake-up, at most timeout_ms (-1: no limit).
    void wait_for_event(int timeout_ms);

    SignalState state_;
    std::array<struct sigaction, handled_count> previous_actions_{};
    std::array<int, handled_count> handled_signals_{};
    size_t handled_used_ = 0;

    SCREEN* curses_ = nullptr;
    bool colours_ = false;
    bool sixteen_colours_ = false;
    bool big_enough_ = false;
    bool full_redraw_ = true;
    bool cursor_shown_ = false;
    int bells_ = 0;
    Screen latest_;  // the model as last shown
    Screen drawn_;   // what the terminal shows of it
    KeyDecoder decoder_;
    std::deque<Key> keys_;
};

Terminal::Terminal() {
    if (!isatty(state_.tty_in) || !isatty(state_.tty_out)) {
        throw std::runtime_error("standard input and output must be a terminal");
    }
    if (tcgetattr(state_.tty_in, &state_.shell_mode) != 0) {
        throw std::runtime_error("cannot read the terminal settings");
    }
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    state_.wake_read = wake[0];
    state_.wake_write = wake[1];
    state_.last_screen = &latest_;
    bells_ = latest_.bells();

    choose_locale();
    // Before newterm: ncurses installs its own handlers only for signals
    // still at their default, and leaves ours alone.
    install_signal_handlers();
    curses_ = newterm(nullptr, stdout, stdin);
    if (curses_ == nullptr) {
        restore_signal_handlers();
        close(state_.wake_read);
        close(state_.wake_write);
        const char* type = std::getenv("TERM");
        throw std::runtime_error(std::string("cannot use the terminal type ") +
                                 (type != nullptr ? type : "(TERM is not set)"));
    }
    set_term(curses_);

    // Raw: Ctrl+C, Ctrl+Z, Ctrl+S and Ctrl+Q are keys, not signals or flow
    // control.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(escape_delay_ms);
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE);
    curs_set(0);
    set_up_colours();

    termios mode;
    tcgetattr(state_.tty_in, &mode);
    mode.c_iflag &= ~(IXON | IXOFF);
    tcsetattr(state_.tty_in, TCSANOW, &mode);
    def_prog_mode();
    state_.program_mode = mode;

    state_.leave_sequence =
        capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup");
    state_.enter_sequence = capability("smcup") + capability("smkx") + capability("civis");
    state_.alternate_screen = !capability("rmcup").empty();
    if (!state_.alternate_screen) {
        std::string cursor_address = capability("cup");
        if (!cursor_address.empty()) {
            state_.below_screen =
                without_padding(tiparm(cursor_address.c_str(), Screen::rows - 1, 0));
        }
    }

    static const bool exit_handler = [] {
#if defined(__SANITIZE_ADDRESS__)
        // A sanitizer's report ends the program with _exit.
        __sanitizer_set_death_callback(restore_at_exit);
#endif
        return std::atexit(restore_at_exit) == 0;
    }();
    (void)exit_handler;
    active_terminal = &state_;

    check_size();
    redraw();
}

Terminal::~Terminal() {
    // No signal may find the terminal half restored: they wait until the
    // old dispositions are back, then take their course.
    sigset_t all;
    sigset_t before;
    sigemptyset(&all);
    for (size_t i = 0; i < handled_used_; ++i) sigaddset(&all, handled_signals_[i]);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    bool was_active = active_terminal.exchange(nullptr) != nullptr;

    if (was_active) {
        endwin();
        std::fflush(stdout);
        if (state_.alternate_screen) {
            write_screen_text(state_.tty_out, latest_);
        } else {
            // endwin leaves the cursor in the terminal's last row.
            write_all(state_.tty_out, state_.below_screen.data(), state_.below_screen.size());
        }
    }
    delscreen(curses_);
    restore_signal_handlers();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(state_.wake_read);
    close(state_.wake_write);
}

void Terminal::install_signal_handlers() {
    sigset_t mask;
    sigemptyset(&mask);
    for (int s : ending_signals) sigaddset(&mask, s);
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
    for (int s : crash_signals) install(s, on_ending_signal, false);
    install(SIGTSTP, on_stop, true);
    install(SIGCONT, on_continue, false);
    install(SIGWINCH, on_resize, false);
}

void Terminal::restore_signal_handlers() {
    for (size_t i = 0; i < handled_used_; ++i) {
        sigaction(handled_signals_[i], &previous_actions_[i], nullptr);
    }
    handled_used_ = 0;
}

void Terminal::set_up_colours() {
    if (!has_colors() || start_color() == ERR) return;
    sixteen_colours_ = COLORS >= 16 && COLOR_PAIRS >= 16 * 8;
    colours_ = sixteen_colours_ || (COLORS >= 8 && COLOR_PAIRS >= 8 * 8);
    if (!colours_) return;
    // Pair 0 cannot be redefined; it is made white on black, the colours
    // the programs start with, whatever the terminal's own default.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    int foregrounds = sixteen_colours_ ? 16 : 8;
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < foregrounds; ++foreground) {
            int pair = colour_pair(foreground, background);
            if (pair == 0) continue;
            short colour = curses_colours[foreground & 7];
            if (foreground >= 8) colour = static_cast<short>(colour + 8);
            init_pair(static_cast<short>(pair), colour, curses_colours[background]);
        }
    }
}

// Numbered so that white on black is pair 0.
int Terminal::colour_pair(int foreground, int background) const {
    int foregrounds = sixteen_colours_ ? 16 : 8;
    return background * foregrounds + (foreground ^ 7);
}

Terminal::Style Terminal::style(const Cell& cell) const {
    int foreground = cell.foreground & 15;
    int background = cell.background & 7;
    attr_t attributes = (cell.foreground & 16) != 0 ? A_BLINK : A_NORMAL;
    short pair = 0;
    if (!colours_) {
        if (foreground >= 8) attributes |= A_BOLD;
        if (background != 0) attributes |= A_REVERSE;
    } else if (sixteen_colours_) {
        pair = static_cast<short>(colour_pair(foreground, background));
    } else {
        // Eight colours: the bright ones are the bold forms, as on most
        // terminals of that kind.
        if (foreground >= 8) attributes |= A_BOLD;
        pair = static_cast<short>(colour_pair(foreground & 7, background));
    }
    return {attributes, pair};
}

void Terminal::show(const Screen& screen) {
    latest_ = screen;
    service_events();
    if (screen.bells() != bells_) {
        if (screen.bells() > bells_) beep();
        bells_ = screen.bells();
    }
    if (big_enough_) {
        draw_changes();
        doupdate();
    }
}

std::optional<Key> Terminal::take_key(bool wait) {
    for (;;) {
        service_events();
        read_input();
        // While the notice hides the screen the keys wait in the queue: the
        // user cannot see what they would answer.
        if (big_enough_ && !keys_.empty()) {
            Key key = keys_.front();
            keys_.pop_front();
            return key;
        }
        if (!wait) return std::nullopt;
        wait_for_event(-1);
    }
}

void Terminal::pause() {
    doupdate();
    auto deadline = std::chrono::steady_clock::now() + pause_length;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        wait_for_event(static_cast<int>(left.count()));
        service_events();
        read_input();
    }
}

void Terminal::service_events() {
    char buffer[64];
    while (::read(state_.wake_read, buffer, sizeof buffer) > 0) {
    }
    bool continued = state_.continued.exchange(false);
    bool resized = state_.resized.exchange(false);
    if (continued) {
        // The terminal may have been used for anything meanwhile.
        clearok(curscr, TRUE);
        if (cursor_shown_) {
            curs_set(0);
            curs_set(1);
        }
    }
    if (continued || resized) {
        check_size();
        redraw();
    }
}

void Terminal::check_size() {
    winsize size{};
    if (ioctl(state_.tty_out, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS)) {
        resizeterm(size.ws_row, size.ws_col);
    }
    big_enough_ = LINES >= Screen::rows && COLS >= Screen::columns;
    full_redraw_ = true;
}

void Terminal::redraw() {
    if (big_enough_) {
        if (full_redraw_) werase(stdscr);
        draw_changes();
    } else {
        draw_notice();
    }
    doupdate();
}

void Terminal::draw_changes() {
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            const Cell& cell = latest_.cell(row, column);
            if (!full_redraw_ && cell == drawn_.cell(row, column)) continue;
            wchar_t text[2] = {static_cast<wchar_t>(cp437_code_point(cell.ch)), L'\0'};
            Style look = style(cell);
            cchar_t shown;
            setcchar(&shown, text, look.attributes, look.pair, nullptr);
            // The bottom right cell reports an error, the cursor having no
            // place to go, but is written.
            mvwadd_wch(stdscr, row - 1, column - 1, &shown);
        }
    }
    drawn_ = latest_;
    full_redraw_ = false;
    place_cursor();
    wnoutrefresh(stdscr);
}

void Terminal::place_cursor() {
    bool visible = latest_.cursor_visible();
    if (visible != cursor_shown_) {
        curs_set(visible ? 1 : 0);
        leaveok(stdscr, visible ? FALSE : TRUE);
        cursor_shown_ = visible;
    }
    if (visible) {
        // In the pending wrap the cursor shows in column 80.
        int column = std::min(latest_.cursor_column(), Screen::columns);
        wmove(stdscr, latest_.cursor_row() - 1, column - 1);
    }
}

void Terminal::draw_notice() {
    std::vector<std::string> notice = {
        "The window is too small.",
        "It needs 80 columns and 25 rows;",
        "it has " + std::to_string(COLS) + " columns and " + std::to_string(LINES) + " rows.",
    };
    werase(stdscr);
    int top = std::max(0, (LINES - static_cast<int>(notice.size())) / 2);
    for (size_t i = 0; i < notice.size(); ++i) {
        int row = top + static_cast<int>(i);
        if (row >= LINES) break;
        int left = std::max(0, (COLS - static_cast<int>(notice[i].size())) / 2);
        mvwaddnstr(stdscr, row, left, notice[i].c_str(), COLS - left);
    }
    if (cursor_shown_) {
        curs_set(0);
        leaveok(stdscr, TRUE);
        cursor_shown_ = false;
    }
    wnoutrefresh(stdscr);
    full_redraw_ = true;
}

void Terminal::read_input() {
    std::vector<Key> decoded;
    wint_t input;
    for (;;) {
        int result = wget_wch(stdscr, &input);
        if (result == ERR) break;
        if (result == KEY_CODE_YES) {
            if (input == KEY_RESIZE) {
                state_.resized = true;
                continue;
            }
            decoder_.feed(TerminalInput::key_code(static_cast<int>(input)), decoded);
        } else {
            decoder_.feed(TerminalInput::character(static_cast<char32_t>(input)), decoded);
        }
    }
    decoder_.end_of_input(decoded);
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
    if (state_.resized) service_events();
}

void Terminal::wait_for_event(int timeout_ms) {
    std::array<pollfd, 2> fds = {{{state_.tty_in, POLLIN, 0}, {state_.wake_read, POLLIN, 0}}};
    int result = ::poll(fds.data(), fds.size(), timeout_ms);
    if (result > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        throw std::runtime_error("the terminal was closed");
    }
}

}  // namespace

std::unique_ptr<ConsoleBackend> open_terminal() { return std::make_unique<Terminal>(); }

}  // namespace lura
