// A real program in a real terminal: a tmux session of 80x25 on a private
// tmux server, driven with keys and read back as text.
//
//   lura::test::TmuxSession session(std::string(LURA_BIN_DIR) + "/lurai",
//                                   lura::test::TmuxOptions().in(dir));
//   ASSERT_TRUE(session.wait_for("--- Computer configuration"));
//   session.send_text("F");        // typed as is
//   session.send_key("Escape");    // a tmux key name
//   EXPECT_EQ(session.wait_for_exit(), 0);
//   EXPECT_THAT(session.lines()[0], ...);   // the screen left behind
//
// The command runs through /bin/sh -c, so it may be a small script
// ("prog; stty -a"); its exit status is that of the script. Each session
// has its own tmux server (tmux -L with a unique name, no configuration
// file), or one that the test made for its sessions (TmuxServer), so tests
// may run in parallel; the destructor kills the session and whatever still
// runs in it, and so does a watchdog process should the test die first.
// The pane stays after the command ends, showing its last screen, until
// the session is destroyed.
//
// The session's commands go to the server through one tmux client in
// control mode, attached to the session as a user's terminal would be,
// though it never sets the window's size: a bell rung in the window it
// shows sets no flag, and the alert-bell hook tells of it instead. A wait
// looks again whenever the pane writes (the client is told of its output)
// or the command ends, and at least every 50 ms, up to a timeout; on
// timeout it records a test failure with the last screen in the message
// and returns, so a test never hangs. The default timeout is generous for
// loaded and sanitizer builds; wait for what the screen shows rather than
// sleeping.
//
// A screen's text shows before the program waits for its key, and every
// wait for a single key first discards the keys typed ahead: a key sent as
// soon as the text shows may be lost. press_key_until and type_until press
// it once every process in the pane sleeps (the program waits), and again
// until the next screen shows:
//
//   session.type_until("b", "Hit any key to proceed through these options.");
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lura::test {

// Whether a tmux program is on the PATH.
bool tmux_installed();

// A tmux server for the sessions of one test: a session starts a server of
// its own otherwise, which costs about 17 ms. It kills whatever still runs
// in it when it is destroyed, after the sessions on it; so does its
// watchdog process should the test die first.
class TmuxServer {
  public:
    TmuxServer();
    ~TmuxServer();
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    const std::string& name() const { return name_; }

  private:
    friend class TmuxSession;

    std::string name_;
    // Each session's own directory is in it.
    std::string directory_;
    std::string socket_path_;
    pid_t watchdog_ = -1;
    int watchdog_pipe_ = -1;
    bool running_ = false;
    int sessions_ = 0;
};

// Either TmuxOptions{.working_directory = dir} or TmuxOptions().in(dir).
struct TmuxOptions {
    // Where the command starts; empty means the test's current directory.
    std::string working_directory{};
    // "NAME=value" entries added to the command's environment. (tmux sets
    // TERM itself; to choose another, put TERM=... in the command.)
    std::vector<std::string> environment{};
    int columns = 80;
    int rows = 25;
    // The server to start the session on; none: one of its own.
    TmuxServer* server = nullptr;

    TmuxOptions& in(const std::string& directory) {
        working_directory = directory;
        return *this;
    }
    TmuxOptions& with(const std::string& name_and_value) {
        environment.push_back(name_and_value);
        return *this;
    }
    TmuxOptions& size(int new_columns, int new_rows) {
        columns = new_columns;
        rows = new_rows;
        return *this;
    }
    TmuxOptions& on(TmuxServer& shared) {
        server = &shared;
        return *this;
    }
};

class TmuxSession {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds default_timeout{30000};

    explicit TmuxSession(const std::string& shell_command, TmuxOptions options = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Types the text as it is, each character one key (UTF-8 allowed).
    void send_text(const std::string& text);
    // Presses one key by its tmux name: Enter, Escape, Tab, BSpace, Up, Down,
    // Left, Right, Home, End, PPage, NPage, IC, DC, F1-F12, C-c, M-q, ...
    void send_key(const std::string& name);

    // The visible screen: one line per row, trailing spaces removed.
    std::vector<std::string> lines() const;
    // The same joined with a newline after each row.
    std::string capture() const;
    // The scrolled-off history followed by the visible screen.
    std::string capture_with_history() const;
    // The visible screen with the colours and attributes as escape sequences
    // (tmux capture-pane -e).
    std::string capture_with_attributes() const;

    // Waits until the text is somewhere on the visible screen.
    bool wait_for(const std::string& text, std::chrono::milliseconds timeout = default_timeout);
    // Waits until the predicate holds for the visible screen (as capture()
    // gives it); what describes the wait in the failure message.
    bool wait_for(const std::function<bool(const std::string&)>& done, const std::string& what,
                  std::chrono::milliseconds timeout = default_timeout);

    // Waits until the visible screen is these lines, as lines() gives them:
    // a screen comes in frames, and one line of it may show before the rest.
    bool wait_for_lines(const std::vector<std::string>& expected,
                        std::chrono::milliseconds timeout = default_timeout);

    // Whether the text is on the screen within the timeout, without failing
    // the test when it is not: for keys pressed until the program reacts.
    bool shows_within(const std::string& text, std::chrono::milliseconds timeout);

    // Presses the key (a tmux key name) or types the text until `shows` is
    // on the screen, again whenever a second passes without it; a failure of
    // the test after the timeout. For keys that a single-key wait takes.
    bool press_key_until(const std::string& name, const std::string& shows,
                         std::chrono::milliseconds timeout = default_timeout);
    bool type_until(const std::string& text, const std::string& shows,
                    std::chrono::milliseconds timeout = default_timeout);

    // Whether every thread of every process in the pane sleeps (or is
    // stopped): none runs or waits for the disk. After a screen shows, the
    // program waits for its key. True where /proc cannot tell.
    bool pane_sleeps() const;
    // Waits until it does (polling /proc each millisecond), without failing
    // the test when it does not within the timeout.
    bool sleeps_within(std::chrono::milliseconds timeout) const;
    // The bytes that the pane's processes have read so far, from whatever
    // file: at a key wait, they grow as the program reads the keys.
    long pane_bytes_read() const;

    // Types the text once the pane sleeps, then waits until its processes
    // have read at least its bytes and sleep again: the program has taken
    // it, and what it made of it is on the screen (a key that it answers
    // draws the next screen before the program waits again).
    bool type_until_read(const std::string& text,
                         std::chrono::milliseconds timeout = default_timeout);
    // The same for a key by its tmux name, of however many bytes.
    bool press_key_until_read(const std::string& name,
                              std::chrono::milliseconds timeout = default_timeout);

    // Whether the command has ended.
    bool exited() const;
    // Waits until the command ends: its exit status, or 128 + the signal
    // number when a signal ended it; nullopt after a timeout.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = default_timeout);

    // A tmux format of the pane, e.g. "#{cursor_flag}", "#{alternate_on}",
    // "#{pane_pid}".
    std::string format(const std::string& format) const;
    // Resizes the window, as a user dragging the terminal's border would.
    void resize(int columns, int rows);
    // Any tmux command on this session's server; its output.
    std::string tmux(const std::vector<std::string>& arguments) const;

    const std::string& server_name() const { return server_->name(); }

  private:
    class ControlClient;

    bool press_until(const std::function<void()>& press, const std::string& shows,
                     std::chrono::milliseconds timeout);
    // What describes the key in a failure; the bytes its reading takes.
    bool press_until_read(const std::function<void()>& press, const std::string& what, long bytes,
                          std::chrono::milliseconds timeout);
    // Until the pane writes, the command ends, the poll interval passes or
    // the deadline comes, whichever is first.
    void wait_for_change(Clock::time_point deadline);
    // Kills the session, and the server if it is the session's own.
    void stop();
    std::optional<int> exit_status() const;
    // The pane's shell and its descendants.
    std::vector<pid_t> pane_processes() const;
    // One line each, with its state and what it waits in: for the message
    // of a wait that timed out.
    std::string pane_process_list() const;

    std::unique_ptr<TmuxServer> own_server_;
    TmuxServer* server_ = nullptr;
    // The session's name, which every command targets.
    std::string target_;
    std::string status_directory_;
    // An inotify watch of the status directory.
    int status_watch_ = -1;
    std::unique_ptr<ControlClient> control_;
    pid_t pane_pid_ = -1;
};

}  // namespace lura::test
