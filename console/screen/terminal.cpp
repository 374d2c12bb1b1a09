#include "console/screen/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "console/screen/background_erase.h"
#include "console/screen/curses_view.h"
// After curses.h, which curses_view.h brings.
#include <termcap.h>

#include "console/screen/key_map.h"
#include "console/screen/terminal_restore.h"

namespace lura {

namespace {

constexpr int escape_delay_ms = 25;
constexpr auto pause_length = std::chrono::milliseconds(400);
// The terminal is brought up to date at most once a frame: a progress line
// that steps a hundred times in a millisecond costs one update, not a
// hundred, and what a frame held back shows at its end.
constexpr auto frame_length = std::chrono::milliseconds(20);

using SteadyClock = std::chrono::steady_clock;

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

// xterm's window operation that asks for a text area of the given size;
// many terminals honour it, the others ignore it.
std::string window_size_request(int rows, int columns) {
    return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

// Every descriptor the process may have is open: nothing can be read, the
// terminal's description included.
bool no_descriptor_left() {
    int probe = dup(STDIN_FILENO);
    if (probe >= 0) {
        close(probe);
        return false;
    }
    return errno == EMFILE || errno == ENFILE;
}

std::runtime_error too_many_open_files() {
    return std::runtime_error("too many open files to start the terminal");
}

std::runtime_error unusable_terminal_type() {
    if (no_descriptor_left()) return too_many_open_files();
    const char* type = std::getenv("TERM");
    if (type == nullptr)
        return std::runtime_error("cannot use the terminal type (TERM is not set)");
    if (*type == '\0') return std::runtime_error("cannot use the terminal type (TERM is empty)");
    return std::runtime_error(std::string("cannot use the terminal type ") + type);
}

// The keys that end the program while only the too-small notice shows.
bool leaves_the_notice(const Key& key) {
    return key == Key::ordinary(27) || key == Key::ordinary(3);
}

std::runtime_error window_too_small() {
    return std::runtime_error("the window needs " + std::to_string(Screen::columns) +
                              " columns and " + std::to_string(Screen::rows) + " rows; it has " +
                              std::to_string(COLS) + " columns and " + std::to_string(LINES) +
                              " rows");
}

// Under a small address-space limit the first to fail is the watcher's
// stack, which std::thread reports as EAGAIN.
std::runtime_error out_of_memory() { return std::runtime_error("out of memory"); }

// The terminal: started in named steps, any of which may fail; shut_down
// undoes whatever part of the start was done, as the destructor does it.
//
// A watcher thread redraws the screen after a continue or a resize, and
// shows a frame held back when it ends, even while the program is busy in a
// step that shows nothing; every use of curses holds curses_lock_. The
// signal handlers run on the program's own thread.
class Terminal : public ConsoleBackend {
  public:
    Terminal();
    ~Terminal() override { shut_down(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void show(const Screen& screen) override;
    std::optional<Key> take_key(bool wait) override;
    void pause() override;

  private:
    void check_standard_streams();
    void read_shell_mode();
    void open_wake_pipe();
    void choose_locale();
    void check_terminal_type();
    void start_curses();
    void set_input_modes();
    void prepare_handover();
    void ask_for_full_size();
    void start_watcher();
    void draw_first_screen();
    void shut_down();
    void stop_watcher();

    // With curses_lock_ held.
    void service_events();
    void check_size();
    void redraw();
    void update();
    void show_held_back();
    void read_input();

    void watch_events();
    // How long the watcher may sleep: until the held-back frame is due.
    int watcher_timeout_ms();
    // Waits for a key, at most timeout_ms (-1: no limit).
    void wait_for_input(int timeout_ms);

    TerminalModes modes_;
    TerminalRestore restore_{modes_};
    int wake_read_ = -1;
    SCREEN* curses_ = nullptr;
    std::mutex curses_lock_;
    std::thread watcher_;
    std::atomic<bool> stopping_{false};
    CursesView view_;
    bool big_enough_ = false;
    // ESC or Ctrl+C came while only the too-small notice showed.
    bool left_at_notice_ = false;
    int bells_ = 0;
    Screen latest_;  // the model as last shown
    // A change of the model that the terminal does not show yet.
    bool held_back_ = false;
    SteadyClock::time_point next_frame_{};
    KeyDecoder decoder_;
    std::deque<Key> keys_;
};

Terminal::Terminal() {
    try {
        check_standard_streams();
        read_shell_mode();
        open_wake_pipe();
        choose_locale();
        check_terminal_type();
        restore_.install_signal_handlers();
        start_curses();
        set_input_modes();
        view_.set_up_colours();
        prepare_handover();
        ask_for_full_size();
        restore_.take_over();
        start_watcher();
        draw_first_screen();
    } catch (const std::bad_alloc&) {
        shut_down();
        throw out_of_memory();
    } catch (...) {
        shut_down();
        throw;
    }
}

void Terminal::check_standard_streams() {
    if (!isatty(modes_.tty_in) || !isatty(modes_.tty_out)) {
        throw std::runtime_error("standard input and output must be a terminal");
    }
}

void Terminal::read_shell_mode() {
    if (tcgetattr(modes_.tty_in, &modes_.shell_mode) != 0) {
        throw std::runtime_error("cannot read the terminal settings");
    }
}

void Terminal::open_wake_pipe() {
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (errno == EMFILE || errno == ENFILE) throw too_many_open_files();
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    wake_read_ = wake[0];
    modes_.wake_write = wake[1];
}

// ncurses needs a character-type locale for wide characters. Without any
// locale set (C or POSIX) the terminal is taken to be a UTF-8 one, as
// terminals are today; a locale the user chose is kept.
void Terminal::choose_locale() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr || std::strcmp(current, "C") == 0 ||
        std::strcmp(current, "POSIX") == 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

// A terminal that cannot clear the screen or put the cursor anywhere would
// show every screen garbled (dumb, an Emacs shell buffer); it is refused like
// an unknown type, before anything is drawn.
void Terminal::check_terminal_type() {
    // Through the termcap names (cm: cup, cl: clear): the one reading of the
    // terminal's description that starts nothing and sets no mode.
    const char* type = std::getenv("TERM");
    if (type == nullptr || tgetent(nullptr, type) != 1) throw unusable_terminal_type();
    if (tgetstr("cm", nullptr) == nullptr || tgetstr("cl", nullptr) == nullptr) {
        throw unusable_terminal_type();
    }
}

void Terminal::start_curses() {
    curses_ = new_background_erasing_terminal();
    if (curses_ == nullptr) curses_ = newterm(nullptr, stdout, stdin);
    if (curses_ == nullptr) throw unusable_terminal_type();
    set_term(curses_);
}

// Raw: Ctrl+C, Ctrl+Z, Ctrl+S and Ctrl+Q are keys, not signals or flow
// control.
void Terminal::set_input_modes() {
    raw();
    noecho();
    nonl();
    // An update is never cut short by keys typed meanwhile, and costs no
    // look at the input.
    typeahead(-1);
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(escape_delay_ms);
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE);
    curs_set(0);

    termios mode;
    tcgetattr(modes_.tty_in, &mode);
    mode.c_iflag &= ~(IXON | IXOFF);
    tcsetattr(modes_.tty_in, TCSANOW, &mode);
    def_prog_mode();
    modes_.program_mode = mode;
}

// What the handlers send to give the terminal back and take it again.
void Terminal::prepare_handover() {
    modes_.leave_sequence =
        capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup");
    modes_.enter_sequence = capability("smcup") + capability("smkx") + capability("civis");
    modes_.alternate_screen = !capability("rmcup").empty();
    if (!modes_.alternate_screen) {
        std::string cursor_address = capability("cup");
        if (!cursor_address.empty()) {
            modes_.below_screen =
                without_padding(tiparm(cursor_address.c_str(), Screen::rows - 1, 0));
        }
    }
    modes_.last_screen = &latest_;
}

// Asked once, at start; the answer, if any, comes as a resize.
void Terminal::ask_for_full_size() {
    winsize size{};
    if (ioctl(modes_.tty_out, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return;
    }
    if (size.ws_row >= Screen::rows && size.ws_col >= Screen::columns) return;
    modes_.size_at_start = size;
    modes_.size_back = window_size_request(size.ws_row, size.ws_col);
    std::string request = window_size_request(Screen::rows, Screen::columns);
    std::fflush(stdout);
    write_all(modes_.tty_out, request.data(), request.size());
}

void Terminal::start_watcher() {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    // Created with every signal blocked, the watcher never takes one.
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        watcher_ = std::thread(&Terminal::watch_events, this);
    } catch (const std::system_error& error) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (error.code() == std::errc::resource_unavailable_try_again) throw out_of_memory();
        throw;
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void Terminal::draw_first_screen() {
    std::lock_guard lock(curses_lock_);
    check_size();
    redraw();
}

void Terminal::shut_down() {
    stop_watcher();
    bool still_ours = restore_.begin_release();
    if (curses_ != nullptr) {
        if (still_ours) {
            show_held_back();
            endwin();
            discard_typed_ahead(modes_);
            std::fflush(stdout);
            give_back_size(modes_);
            if (modes_.alternate_screen) {
                write_screen_text(modes_.tty_out, latest_);
            } else {
                // endwin leaves the cursor in the terminal's last row.
                write_all(modes_.tty_out, modes_.below_screen.data(), modes_.below_screen.size());
            }
        }
        delscreen(curses_);
        curses_ = nullptr;
    }
    restore_.end_release();
    if (wake_read_ >= 0) close(wake_read_);
    if (modes_.wake_write >= 0) close(modes_.wake_write);
    wake_read_ = modes_.wake_write = -1;
}

void Terminal::stop_watcher() {
    if (!watcher_.joinable()) return;
    stopping_ = true;
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::write(modes_.wake_write, &byte, 1);
    watcher_.join();
}

// A call that changes nothing the user can see (a move of the hidden
// cursor, say) costs the terminal nothing.
void Terminal::show(const Screen& screen) {
    std::lock_guard lock(curses_lock_);
    bool was_visible = latest_.cursor_visible();
    int was_row = latest_.cursor_row();
    int was_column = latest_.cursor_column();
    latest_.take_changes(screen);
    service_events();
    if (screen.bells() != bells_) {
        if (screen.bells() > bells_) beep();
        bells_ = screen.bells();
    }
    bool cursor_seen_to_change =
        latest_.cursor_visible() != was_visible ||
        (was_visible && (latest_.cursor_row() != was_row || latest_.cursor_column() != was_column));
    if (!big_enough_ || !(held_back_ || latest_.damaged() || cursor_seen_to_change)) return;
    if (SteadyClock::now() >= next_frame_) {
        update();
        return;
    }
    if (!held_back_) {
        held_back_ = true;
        // The watcher shows it when the frame ends.
        char byte = 0;
        [[maybe_unused]] ssize_t ignored = ::write(modes_.wake_write, &byte, 1);
    }
}

void Terminal::update() {
    view_.draw(latest_);
    doupdate();
    latest_.clear_damage();
    held_back_ = false;
    next_frame_ = SteadyClock::now() + frame_length;
}

// Before a key is waited for, and before the terminal is given back.
void Terminal::show_held_back() {
    if (held_back_ && big_enough_) update();
}

std::optional<Key> Terminal::take_key(bool wait) {
    for (;;) {
        {
            std::lock_guard lock(curses_lock_);
            if (wait) show_held_back();
            read_input();
            if (left_at_notice_) throw window_too_small();
            if (!keys_.empty()) {
                Key key = keys_.front();
                keys_.pop_front();
                return key;
            }
        }
        if (!wait) return std::nullopt;
        wait_for_input(-1);
    }
}

void Terminal::pause() {
    {
        std::lock_guard lock(curses_lock_);
        show_held_back();
        doupdate();
    }
    auto deadline = std::chrono::steady_clock::now() + pause_length;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        wait_for_input(static_cast<int>(left.count()));
        std::lock_guard lock(curses_lock_);
        read_input();
    }
}

// The handlers set the flags before they wake the watcher, so the flags
// alone tell what happened; only the watcher empties the wake pipe.
void Terminal::service_events() {
    bool continued = modes_.continued.exchange(false);
    bool resized = modes_.resized.exchange(false);
    if (continued) view_.redraw_from_scratch();
    if (continued || resized) {
        check_size();
        redraw();
    }
}

void Terminal::check_size() {
    winsize size{};
    if (ioctl(modes_.tty_out, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS)) {
        resizeterm(size.ws_row, size.ws_col);
    }
    big_enough_ = LINES >= Screen::rows && COLS >= Screen::columns;
    // While the notice hides the screen, keys are dropped: the user cannot
    // see what they would answer.
    if (!big_enough_) keys_.clear();
    view_.ask_for_redraw();
}

// Nothing is held back after it: the notice hides the model, and the
// window made large enough again draws the model whole.
void Terminal::redraw() {
    if (big_enough_) {
        view_.draw(latest_);
    } else {
        view_.draw_notice();
    }
    held_back_ = false;
    doupdate();
}

void Terminal::read_input() {
    std::vector<Key> decoded;
    wint_t input;
    for (;;) {
        int result = wget_wch(stdscr, &input);
        if (result == ERR) break;
        if (result == KEY_CODE_YES) {
            if (input == KEY_RESIZE) {
                modes_.resized = true;
                continue;
            }
            decoder_.feed(TerminalInput::key_code(static_cast<int>(input)), decoded);
        } else {
            decoder_.feed(TerminalInput::character(static_cast<char32_t>(input)), decoded);
        }
    }
    decoder_.end_of_input(decoded);
    if (modes_.resized) service_events();
    if (big_enough_) {
        keys_.insert(keys_.end(), decoded.begin(), decoded.end());
    } else if (std::any_of(decoded.begin(), decoded.end(), leaves_the_notice)) {
        left_at_notice_ = true;
    }
}

// Woken by the signal handlers of continue and resize, and by stop_watcher.
void Terminal::watch_events() {
    for (;;) {
        pollfd wake = {wake_read_, POLLIN, 0};
        ::poll(&wake, 1, watcher_timeout_ms());
        if (stopping_) return;
        char buffer[64];
        while (::read(wake_read_, buffer, sizeof buffer) > 0) {
        }
        std::lock_guard lock(curses_lock_);
        modes_.watcher_drawing = true;
        if (!modes_.leaving) {
            service_events();
            if (held_back_ && SteadyClock::now() >= next_frame_) show_held_back();
        }
        modes_.watcher_drawing = false;
    }
}

int Terminal::watcher_timeout_ms() {
    std::lock_guard lock(curses_lock_);
    if (!held_back_) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(next_frame_ - SteadyClock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

void Terminal::wait_for_input(int timeout_ms) {
    pollfd input = {modes_.tty_in, POLLIN, 0};
    int result = ::poll(&input, 1, timeout_ms);
    if (result > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        throw std::runtime_error("the terminal was closed");
    }
}

}  // namespace

std::unique_ptr<ConsoleBackend> open_terminal() { return std::make_unique<Terminal>(); }

}  // namespace lura
