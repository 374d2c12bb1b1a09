#include "tests/support/tmux_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace lura::test {

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(50);
constexpr const char* target = "lura";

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

}  // namespace

bool tmux_installed() {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        if (!directory.empty() && ::access((directory + "/tmux").c_str(), X_OK) == 0) return true;
    }
    return false;
}

TmuxSession::TmuxSession(const std::string& shell_command, TmuxOptions options)
    : server_(unique_server_name(this)) {
    std::string pattern = "/tmp/lura-tmux-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    status_directory_ = pattern;

    // Should the test die before the destructor, the watchdog's end of the
    // pipe sees the end of input, and the watchdog kills the server: no tmux
    // servers are left behind.
    int watch[2];
    if (pipe2(watch, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    watchdog_ = spawn({"sh", "-c",
                       "read _; tmux -L " + server_ + " kill-server; rm -rf " + status_directory_ +
                           " \"${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/" + server_ + "\""},
                      watch[0], -1);
    close(watch[0]);
    watchdog_pipe_ = watch[1];

    // The shell of the pane writes the exit status (128 + the signal number
    // when a signal ended the command) to a file: tmux's own record of it
    // needs the server to see the pane's process end, which it may miss.
    std::string wrapped = "(" + shell_command + "\n); echo $? > " + status_directory_ +
                          "/status.new; mv " + status_directory_ + "/status.new " +
                          status_directory_ + "/status";
    std::vector<std::string> arguments = {
        "tmux", "-L", server_, "-f", "/dev/null", "start-server", ";",
        // The pane stays when the command ends, with its last screen
        // unchanged: no "Pane is dead" line that would scroll it.
        "set-option", "-g", "remain-on-exit", "on", ";", "set-option", "-g",
        "remain-on-exit-format", "", ";", "set-option", "-g", "default-shell", "/bin/sh", ";",
        "new-session", "-d", "-s", target, "-x", std::to_string(options.columns), "-y",
        std::to_string(options.rows)};
    if (!options.working_directory.empty()) {
        arguments.push_back("-c");
        arguments.push_back(options.working_directory);
    }
    for (const auto& entry : options.environment) {
        arguments.push_back("-e");
        arguments.push_back(entry);
    }
    arguments.push_back(wrapped);
    auto result = run(arguments);
    if (result.status != 0) {
        stop_server();
        throw std::runtime_error("tmux new-session failed: " + result.output);
    }
    socket_path_ = format("#{socket_path}");
}

TmuxSession::~TmuxSession() { stop_server(); }

void TmuxSession::stop_server() {
    run({"tmux", "-L", server_, "kill-server"});
    // tmux leaves its socket behind.
    if (!socket_path_.empty()) unlink(socket_path_.c_str());
    if (watchdog_pipe_ >= 0) {
        close(watchdog_pipe_);
        watchdog_pipe_ = -1;
        wait_for_child(watchdog_);
    }
}

std::optional<int> TmuxSession::exit_status() const {
    std::ifstream in(status_directory_ + "/status");
    int status;
    if (in >> status) return status;
    return std::nullopt;
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments) const {
    std::vector<std::string> full = {"tmux", "-L", server_};
    full.insert(full.end(), arguments.begin(), arguments.end());
    auto result = run(full);
    if (result.status != 0) {
        ADD_FAILURE() << "tmux " << (arguments.empty() ? "" : arguments[0])
                      << " failed: " << result.output;
    }
    return result.output;
}

void TmuxSession::send_text(const std::string& text) {
    tmux({"send-keys", "-t", target, "-l", text});
}

void TmuxSession::send_key(const std::string& name) { tmux({"send-keys", "-t", target, name}); }

std::string TmuxSession::capture() const { return tmux({"capture-pane", "-p", "-t", target}); }

std::vector<std::string> TmuxSession::lines() const { return split_lines(capture()); }

std::string TmuxSession::capture_with_history() const {
    return tmux({"capture-pane", "-p", "-S", "-", "-t", target});
}

std::string TmuxSession::capture_with_attributes() const {
    return tmux({"capture-pane", "-p", "-e", "-t", target});
}

std::string TmuxSession::format(const std::string& format) const {
    auto output = tmux({"display-message", "-p", "-t", target, format});
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

void TmuxSession::resize(int columns, int rows) {
    tmux(
        {"resize-window", "-t", target, "-x", std::to_string(columns), "-y", std::to_string(rows)});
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
        std::this_thread::sleep_for(poll_interval);
    }
    ADD_FAILURE() << "timed out after " << timeout.count() << " ms waiting for " << what
                  << "; the screen:\n"
                  << screen;
    return false;
}

bool TmuxSession::shows_within(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (capture().find(text) != std::string::npos) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll_interval);
    }
}

bool TmuxSession::press_until(const std::function<void()>& press, const std::string& shows,
                              std::chrono::milliseconds timeout) {
    constexpr std::chrono::milliseconds again_after{1000};
    auto deadline = Clock::now() + timeout;
    do {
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

bool TmuxSession::exited() const { return exit_status().has_value(); }

std::optional<int> TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto status = exit_status()) return status;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(poll_interval);
    }
    ADD_FAILURE() << "timed out after " << timeout.count()
                  << " ms waiting for the command to end; still running: "
                  << format("#{pane_current_command}") << "; the screen:\n"
                  << capture();
    return std::nullopt;
}

}  // namespace lura::test
