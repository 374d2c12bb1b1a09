#include "tests/support/tmux_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace lura::test {

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(50);

struct Result {
    int status = -1;
    std::string output;
};

// The environment of the tmux client: without TMUX, so that a test run from
// inside tmux still starts a server of its own.
std::vector<std::string> client_environment() {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        if (text.starts_with("TMUX=") || text.starts_with("TMUX_PANE=")) continue;
        result.emplace_back(text);
    }
    return result;
}

// Starts a program without a shell between, so arguments need no quoting;
// its standard input from input_fd (or /dev/null), its output into output_fd
// (or /dev/null).
pid_t spawn(const std::vector<std::string>& arguments, int input_fd, int output_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (output_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
        posix_spawn_file_actions_adddup2(&actions, output_fd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }

    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    auto environment_strings = client_environment();
    std::vector<char*> envp;
    for (auto& entry : environment_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + strerror(error));
    }
    return pid;
}

int wait_for_child(pid_t pid) {
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end: its exit status and output.
Result run(const std::vector<std::string>& arguments) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid;
    try {
        pid = spawn(arguments, -1, pipe_fds[1]);
    } catch (...) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        throw;
    }
    close(pipe_fds[1]);
    Result result;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_fds[0]);
    result.status = wait_for_child(pid);
    return result;
}

std::string unique_server_name(const void* self) {
    std::ostringstream name;
    name << "lura-test-" << getpid() << '-' << std::hex
         << TmuxSession::Clock::now().time_since_epoch().count() << '-'
         << reinterpret_cast<uintptr_t>(self);
    return name.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// An argument as tmux's command parser reads it back: in single quotes,
// within which nothing is special, a single quote itself in double quotes.
std::string quoted(const std::string& argument) {
    std::string result = "'";
    for (char c : argument) {
        if (c == '\'') {
            result += "'\"'\"'";
        } else {
            result += c;
        }
    }
    return result + "'";
}

}  // namespace

// A tmux client in control mode: each command is a line on its input, and
// its output comes back between "%begin T N F" and "%end T N F" (or
// "%error T N F"), F being 1 for the commands of that input. Between them
// come notifications: a wait wakes up on them (the pane's output is one),
// and drops them.
class TmuxSession::ControlClient {
  public:
    struct Reply {
        bool ok = false;
        std::string output;
    };

    // Starts the client with the given command line; it stays as long as
    // those commands leave it attached to a session.
    explicit ControlClient(const std::vector<std::string>& arguments) {
        int sockets[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        try {
            pid_ = spawn(arguments, sockets[1], sockets[1]);
        } catch (...) {
            close(sockets[0]);
            close(sockets[1]);
            throw;
        }
        close(sockets[1]);
        socket_ = sockets[0];
    }

    // Its end of input ends the client. The server writes to the socket
    // itself and, should it find it closed, would wait for the client to
    // read forever: it is read to its end before it is closed.
    ~ControlClient() {
        shutdown(socket_, SHUT_WR);
        while (read_line()) {
        }
        close(socket_);
        wait_for_child(pid_);
    }

    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // Whether the commands it started with attached it; what they said
    // otherwise.
    Reply started() {
        Reply reply{.ok = true, .output = {}};
        while (auto line = read_line()) {
            if (line->starts_with("%session-changed ")) return reply;
            if (line->starts_with("%error ")) reply.ok = false;
            if (!line->starts_with("%")) reply.output += *line + "\n";
        }
        reply.ok = false;
        return reply;
    }

    // Nothing when the command cannot go as one line or the client has
    // ended.
    std::optional<Reply> command(const std::vector<std::string>& arguments) {
        if (ended_) return std::nullopt;
        std::string line;
        for (const auto& argument : arguments) {
            if (argument.find('\n') != std::string::npos) return std::nullopt;
            line += quoted(argument) + " ";
        }
        line.back() = '\n';
        if (!send_all(line)) return std::nullopt;
        std::optional<std::string> begin;
        while (auto reply_line = read_line()) {
            if (reply_line->starts_with("%begin ") && reply_line->ends_with(" 1")) {
                begin = reply_line->substr(std::strlen("%begin "));
                break;
            }
        }
        if (!begin) return std::nullopt;
        Reply reply;
        while (auto reply_line = read_line()) {
            if (*reply_line == "%end " + *begin || *reply_line == "%error " + *begin) {
                reply.ok = reply_line->starts_with("%end ");
                return reply;
            }
            reply.output += *reply_line + "\n";
        }
        return std::nullopt;
    }

    int socket() const { return socket_; }

    // Reads what has come without waiting. Between commands all that comes
    // is notifications; whether any were there.
    bool take_notifications() {
        char buffer[16384];
        for (ssize_t n; (n = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
            pending_.append(buffer, static_cast<size_t>(n));
        }
        auto end = pending_.rfind('\n');
        if (end == std::string::npos) return false;
        pending_.erase(0, end + 1);
        return true;
    }

  private:
    bool send_all(const std::string& text) {
        for (size_t sent = 0; sent < text.size();) {
            ssize_t n = send(socket_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended_ = true;
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    std::optional<std::string> read_line() {
        for (;;) {
            auto end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            char buffer[16384];
            ssize_t n = ::read(socket_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended_ = true;
                return std::nullopt;
            }
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int socket_ = -1;
    std::string pending_;
    bool ended_ = false;
};

bool tmux_installed() {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        if (!directory.empty() && ::access((directory + "/tmux").c_str(), X_OK) == 0) return true;
    }
    return false;
}

TmuxServer::TmuxServer() : name_(unique_server_name(this)) {
    std::string pattern = "/tmp/lura-tmux-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    // Should the test die before the destructor, the watchdog's end of the
    // pipe sees the end of input, and the watchdog kills the server: no tmux
    // servers are left behind.
    int watch[2];
    if (pipe2(watch, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    watchdog_ = spawn(
        {"sh", "-c",
         "read done; [ \"$done\" = done ] && exit; tmux -L " + name_ + " kill-server; rm -rf " +
             directory_ + " \"${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/" + name_ + "\""},
        watch[0], -1);
    close(watch[0]);
    watchdog_pipe_ = watch[1];
}

TmuxServer::~TmuxServer() {
    if (running_) run({"tmux", "-L", name_, "kill-server"});
    // tmux leaves its socket behind.
    if (!socket_path_.empty()) unlink(socket_path_.c_str());
    [[maybe_unused]] ssize_t written = ::write(watchdog_pipe_, "done\n", 5);
    close(watchdog_pipe_);
    wait_for_child(watchdog_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

TmuxSession::TmuxSession(const std::string& shell_command, TmuxOptions options) {
    if (options.server == nullptr) own_server_ = std::make_unique<TmuxServer>();
    server_ = options.server != nullptr ? options.server : own_server_.get();
    target_ = "lura-" + std::to_string(++server_->sessions_);
    status_directory_ = server_->directory_ + "/" + target_;
    status_watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (mkdir(status_directory_.c_str(), 0700) != 0 || status_watch_ < 0 ||
        inotify_add_watch(status_watch_, status_directory_.c_str(), IN_CLOSE_WRITE) < 0) {
        throw std::runtime_error("cannot watch " + status_directory_);
    }

    // The shell of the pane writes the exit status (128 + the signal number
    // when a signal ended the command) to a file: tmux's own record of it
    // needs the server to see the pane's process end, which it may miss.
    // One write of a few bytes: the file is empty or whole.
    std::string wrapped = "(" + shell_command + "\n); echo $? > " + status_directory_ + "/status";
    const bool starts_server = !server_->running_;
    std::vector<std::string> arguments = {"tmux", "-L", server_->name_, "-C"};
    if (starts_server) {
        arguments.insert(arguments.end(), {"-f", "/dev/null", "start-server", ";",
                                           // Between two sessions of a test it has none.
                                           "set-option", "-g", "exit-empty", "off", ";",
                                           // The pane stays when the command ends, with its last
                                           // screen unchanged: no "Pane is dead" line that would
                                           // scroll it.
                                           "set-option", "-g", "remain-on-exit", "on", ";",
                                           "set-option", "-g", "remain-on-exit-format", "", ";",
                                           "set-option", "-g", "default-shell", "/bin/sh", ";"});
    }
    arguments.insert(arguments.end(),
                     {"new-session", "-d", "-s", target_, "-x", std::to_string(options.columns),
                      "-y", std::to_string(options.rows)});
    if (!options.working_directory.empty()) {
        arguments.push_back("-c");
        arguments.push_back(options.working_directory);
    }
    for (const auto& entry : options.environment) {
        arguments.push_back("-e");
        arguments.push_back(entry);
    }
    arguments.push_back(wrapped);
    arguments.insert(arguments.end(), {";", "attach-session", "-t", target_});
    control_ = std::make_unique<ControlClient>(arguments);
    // From here the server may run, whether or not the session comes up.
    server_->running_ = true;
    auto started = control_->started();
    if (!started.ok) {
        control_.reset();
        stop();
        throw std::runtime_error("tmux new-session failed: " + started.output);
    }
    if (starts_server) server_->socket_path_ = format("#{socket_path}");
    pane_pid_ = static_cast<pid_t>(std::stol(format("#{pane_pid}")));
}

TmuxSession::~TmuxSession() { stop(); }

void TmuxSession::stop() {
    if (control_ != nullptr) {
        // The server of this session alone goes with it.
        if (own_server_ != nullptr) {
            tmux({"kill-server"});
            server_->running_ = false;
        } else {
            tmux({"kill-session", "-t", target_});
        }
        control_.reset();
    }
    std::error_code ignored;
    std::filesystem::remove_all(status_directory_, ignored);
    if (status_watch_ >= 0) close(status_watch_);
    status_watch_ = -1;
    own_server_.reset();
}

std::optional<int> TmuxSession::exit_status() const {
    std::ifstream in(status_directory_ + "/status");
    int status;
    if (in >> status) return status;
    return std::nullopt;
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments) const {
    std::optional<ControlClient::Reply> reply;
    if (control_ != nullptr) reply = control_->command(arguments);
    if (!reply) {
        std::vector<std::string> full = {"tmux", "-L", server_->name_};
        full.insert(full.end(), arguments.begin(), arguments.end());
        auto result = run(full);
        reply = ControlClient::Reply{.ok = result.status == 0, .output = result.output};
    }
    if (!reply->ok) {
        ADD_FAILURE() << "tmux " << (arguments.empty() ? "" : arguments[0])
                      << " failed: " << reply->output;
    }
    return reply->output;
}

void TmuxSession::send_text(const std::string& text) {
    tmux({"send-keys", "-t", target_, "-l", text});
}

void TmuxSession::send_key(const std::string& name) { tmux({"send-keys", "-t", target_, name}); }

std::string TmuxSession::capture() const { return tmux({"capture-pane", "-p", "-t", target_}); }

std::vector<std::string> TmuxSession::lines() const { return split_lines(capture()); }

std::string TmuxSession::capture_with_history() const {
    return tmux({"capture-pane", "-p", "-S", "-", "-t", target_});
}

std::string TmuxSession::capture_with_attributes() const {
    return tmux({"capture-pane", "-p", "-e", "-t", target_});
}

std::string TmuxSession::format(const std::string& format) const {
    auto output = tmux({"display-message", "-p", "-t", target_, format});
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

void TmuxSession::resize(int columns, int rows) {
    tmux({"resize-window", "-t", target_, "-x", std::to_string(columns), "-y",
          std::to_string(rows)});
}

bool TmuxSession::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    return wait_for(
        [&](const std::string& screen) { return screen.find(text) != std::string::npos; },
        "\"" + text + "\" on the screen", timeout);
}

bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& done,
                           const std::string& what, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    std::string screen;
    for (;;) {
        screen = capture();
        if (done(screen)) return true;
        if (Clock::now() >= deadline) break;
        wait_for_change(deadline);
    }
    ADD_FAILURE() << "timed out after " << timeout.count() << " ms waiting for " << what
                  << "; the screen:\n"
                  << screen << "the pane's processes:\n"
                  << pane_process_list();
    return false;
}

bool TmuxSession::wait_for_lines(const std::vector<std::string>& expected,
                                 std::chrono::milliseconds timeout) {
    std::string text;
    for (const auto& line : expected) text += line + "\n";
    return wait_for([&](const std::string& screen) { return split_lines(screen) == expected; },
                    "the screen\n" + text, timeout);
}

bool TmuxSession::shows_within(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (capture().find(text) != std::string::npos) return true;
        if (Clock::now() >= deadline) return false;
        wait_for_change(deadline);
    }
}

bool TmuxSession::press_until(const std::function<void()>& press, const std::string& shows,
                              std::chrono::milliseconds timeout) {
    constexpr std::chrono::milliseconds again_after{1000};
    auto deadline = Clock::now() + timeout;
    do {
        sleeps_within(again_after);
        press();
        if (shows_within(shows, again_after)) return true;
    } while (Clock::now() < deadline);
    return wait_for(shows, std::chrono::milliseconds(0));
}

bool TmuxSession::press_key_until(const std::string& name, const std::string& shows,
                                  std::chrono::milliseconds timeout) {
    return press_until([&] { send_key(name); }, shows, timeout);
}

bool TmuxSession::type_until(const std::string& text, const std::string& shows,
                             std::chrono::milliseconds timeout) {
    return press_until([&] { send_text(text); }, shows, timeout);
}

void TmuxSession::wait_for_change(Clock::time_point deadline) {
    // What came with the last reply counts as well.
    if (control_ == nullptr || control_->take_notifications()) return;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    auto timeout = std::clamp<int64_t>(left.count(), 0, poll_interval.count());
    pollfd changes[] = {{control_->socket(), POLLIN, 0}, {status_watch_, POLLIN, 0}};
    if (::poll(changes, 2, static_cast<int>(timeout)) <= 0) return;
    control_->take_notifications();
    char buffer[4096];
    while (::read(status_watch_, buffer, sizeof buffer) > 0) {
    }
}

namespace {

// What a file of /proc holds; empty or cut short once its process has
// ended, which may happen at any moment.
std::string proc_file(const std::filesystem::path& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fd);
    return text;
}

// The directories of a process's threads; none once it has ended.
std::vector<std::filesystem::path> task_directories(pid_t process) {
    std::vector<std::filesystem::path> tasks;
    std::error_code error;
    std::filesystem::directory_iterator task(
        std::filesystem::path("/proc") / std::to_string(process) / "task", error);
    for (; !error && task != std::filesystem::directory_iterator(); task.increment(error)) {
        tasks.push_back(task->path());
    }
    return tasks;
}

// The state letter of /proc/.../stat, after the command's name in
// parentheses, which may hold any character.
char task_state(const std::filesystem::path& stat_file) {
    std::string stat = proc_file(stat_file);
    auto name_end = stat.rfind(") ");
    return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

}  // namespace

std::vector<pid_t> TmuxSession::pane_processes() const {
    std::vector<pid_t> processes = {pane_pid_};
    for (size_t next = 0; next < processes.size(); ++next) {
        for (const auto& task : task_directories(processes[next])) {
            std::istringstream children(proc_file(task / "children"));
            for (pid_t child; children >> child;) processes.push_back(child);
        }
    }
    return processes;
}

std::string TmuxSession::pane_process_list() const {
    std::string list;
    for (pid_t process : pane_processes()) {
        auto directory = std::filesystem::path("/proc") / std::to_string(process);
        std::string arguments = proc_file(directory / "cmdline");
        std::replace(arguments.begin(), arguments.end(), '\0', ' ');
        list += std::to_string(process) + " " + task_state(directory / "stat") + " " +
                proc_file(directory / "wchan") + " " + arguments + "\n";
    }
    return list;
}

bool TmuxSession::pane_sleeps() const {
    for (pid_t process : pane_processes()) {
        for (const auto& task : task_directories(process)) {
            char state = task_state(task / "stat");
            if (state == 'R' || state == 'D') return false;
        }
    }
    return true;
}

bool TmuxSession::sleeps_within(std::chrono::milliseconds timeout) const {
    auto deadline = Clock::now() + timeout;
    while (!pane_sleeps()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

long TmuxSession::pane_bytes_read() const {
    long bytes = 0;
    for (pid_t process : pane_processes()) {
        std::istringstream io(proc_file("/proc/" + std::to_string(process) + "/io"));
        for (std::string name; io >> name;) {
            long value = 0;
            io >> value;
            if (name == "rchar:") bytes += value;
        }
    }
    return bytes;
}

bool TmuxSession::type_until_read(const std::string& text, std::chrono::milliseconds timeout) {
    return press_until_read([&] { send_text(text); }, "\"" + text + "\"",
                            static_cast<long>(text.size()), timeout);
}

bool TmuxSession::press_key_until_read(const std::string& name, std::chrono::milliseconds timeout) {
    // Its bytes come in one write, however many the terminal's description
    // gives it.
    return press_until_read([&] { send_key(name); }, name, 1, timeout);
}

bool TmuxSession::press_until_read(const std::function<void()>& press, const std::string& what,
                                   long bytes, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    if (!sleeps_within(timeout)) {
        ADD_FAILURE() << "the pane never slept to take " << what << "; the screen:\n"
                      << capture() << "the pane's processes:\n"
                      << pane_process_list();
        return false;
    }
    long before = pane_bytes_read();
    press();
    while (pane_bytes_read() < before + bytes || !pane_sleeps()) {
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "timed out after " << timeout.count() << " ms waiting for " << what
                          << " to be read; the screen:\n"
                          << capture() << "the pane's processes:\n"
                          << pane_process_list();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool TmuxSession::exited() const { return exit_status().has_value(); }

std::optional<int> TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto status = exit_status()) return status;
        if (Clock::now() >= deadline) break;
        wait_for_change(deadline);
    }
    ADD_FAILURE() << "timed out after " << timeout.count()
                  << " ms waiting for the command to end; still running: "
                  << format("#{pane_current_command}") << "; the screen:\n"
                  << capture() << "the pane's processes:\n"
                  << pane_process_list();
    return std::nullopt;
}

}  // namespace lura::test
