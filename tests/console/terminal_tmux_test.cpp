// The real terminal backend, tested in tmux through the glyph demo: what the
// screen shows, which keys arrive, and the terminal left behind on every way
// out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/tmux_session.h"

namespace lura::test {
namespace {

const std::string demo = std::string(LURA_BIN_DIR) + "/glyph_demo";

// The standard glyphs of code page 437, 32 to a row, as the demo prints
// them: the codes the console acts on (bell, tab, line feed, home, form
// feed, return and the four cursor moves) are left blank.
const std::array<std::string, 8> glyph_rows = {
    " ☺☻♥♦♣♠ ◘     ♫☼►◄↕‼¶§▬↨↑↓→←",      " !\"#$%&'()*+,-./0123456789:;<=>?",
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_", "`abcdefghijklmnopqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

// The terminal types a user of tmux may have: 256 colours, and the plain
// eight-colour "screen".
const std::vector<std::string> terminal_types = {"tmux-256color", "screen"};

class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lura-terminal-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string result;
    for (const auto& line : lines) result += line;
    return result;
}

pid_t demo_pid(const TmuxSession& session) {
    std::smatch match;
    std::string screen = session.capture();
    if (!std::regex_search(screen, match, std::regex("GLYPHS PID ([0-9]+)"))) return -1;
    return static_cast<pid_t>(std::stoi(match[1]));
}

// A shell in the pane, as a user has it: the demo or a program runs from it
// and the shell goes on in the same terminal afterwards.
class ShellPane {
  public:
    ShellPane() : session_("PS1='READY> ' exec sh", TmuxOptions().in(directory_.path())) {
        EXPECT_TRUE(session_.wait_for("READY>"));
    }
    void type_line(const std::string& line) {
        session_.send_text(line);
        session_.send_key("Enter");
    }
    // Runs the command between two snapshots of the terminal modes until its
    // screen shows the text; the shell prints the exit status and whether the
    // modes came back unchanged. In a subshell, so that the interactive shell
    // goes on to the report even when a signal ended the command.
    void run(const std::string& command, const std::string& shows) {
        type_line("ulimit -c 0; stty -a > before; (" + command + "; " + report + ")");
        EXPECT_TRUE(session_.wait_for(shows));
    }
    void run_demo() { run(demo, "KEYS:"); }
    // The quotes keep the command line itself from matching.
    static constexpr const char* report =
        "echo STATUS=$?; stty -a > after; cmp -s before after && echo MODES\"\"-RESTORED";
    // The shell's report after the demo: its exit status.
    std::optional<int> wait_for_demo_end() {
        std::string status;
        bool done = session_.wait_for(
            [&](const std::string& screen) {
                std::smatch match;
                if (!std::regex_search(screen, match, std::regex("STATUS=([0-9]+)\n")))
                    return false;
                status = match[1];
                return true;
            },
            "the demo's exit status");
        if (!done) return std::nullopt;
        return std::stoi(status);
    }
    TmuxSession& session() { return session_; }
    const std::filesystem::path& directory() const { return directory_.path(); }

  private:
    TemporaryDirectory directory_;
    TmuxSession session_;
};

TEST(TerminalTest, ShowsEveryGlyphAsItsUnicodeCharacter) {
    TmuxServer server;
    for (const auto& type : terminal_types) {
        SCOPED_TRACE(type);
        TmuxSession session("TERM=" + type + " exec " + demo, TmuxOptions().on(server));
        ASSERT_TRUE(session.wait_for("KEYS:"));
        auto lines = session.lines();
        ASSERT_EQ(lines.size(), 25u);
        for (size_t row = 0; row < glyph_rows.size(); ++row) {
            EXPECT_EQ(lines[1 + row], glyph_rows[row]) << "glyph row " << row;
        }
        session.send_text("q");
        EXPECT_EQ(session.wait_for_exit(), 0);
    }
}

// Colours and attributes of one character as tmux reports them.
struct Style {
    int foreground = -1;  // ANSI colour 0-15, -1 the terminal's default
    int background = -1;
    bool bold = false;
    bool blink = false;
};

struct StyledCharacter {
    std::string glyph;
    Style style;
};

void apply_sgr(const std::string& parameters, Style& style) {
    std::vector<int> values;
    std::stringstream stream(parameters);
    for (std::string part; std::getline(stream, part, ';');) {
        values.push_back(part.empty() ? 0 : std::stoi(part));
    }
    if (values.empty()) values.push_back(0);
    for (size_t i = 0; i < values.size(); ++i) {
        int v = values[i];
        if (v == 0) {
            style = Style{};
        } else if (v == 1) {
            style.bold = true;
        } else if (v == 22) {
            style.bold = false;
        } else if (v == 5) {
            style.blink = true;
        } else if (v == 25) {
            style.blink = false;
        } else if (v >= 30 && v <= 37) {
            style.foreground = v - 30;
        } else if (v == 39) {
            style.foreground = -1;
        } else if (v >= 40 && v <= 47) {
            style.background = v - 40;
        } else if (v == 49) {
            style.background = -1;
        } else if (v >= 90 && v <= 97) {
            style.foreground = v - 90 + 8;
        } else if (v >= 100 && v <= 107) {
            style.background = v - 100 + 8;
        } else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
            (v == 38 ? style.foreground : style.background) = values[i + 2];
            i += 2;
        } else if ((v == 38 || v == 48) && i + 4 < values.size() && values[i + 1] == 2) {
            i += 4;
        }
    }
}

// The lines of capture-pane -e, each character with its style.
std::vector<std::vector<StyledCharacter>> parse_styled(const std::string& capture) {
    std::vector<std::vector<StyledCharacter>> lines(1);
    Style style;
    for (size_t i = 0; i < capture.size();) {
        unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == '\n') {
            lines.emplace_back();
            ++i;
        } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            size_t end = capture.find_first_of(
                "@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                "abcdefghijklmnopqrstuvwxyz",
                i + 2);
            if (end == std::string::npos) break;
            if (capture[end] == 'm') apply_sgr(capture.substr(i + 2, end - i - 2), style);
            i = end + 1;
        } else {
            size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            lines.back().push_back({capture.substr(i, length), style});
            i += length;
        }
    }
    return lines;
}

// The PC colour a terminal shows for an ANSI colour; a bright colour may
// come as the bold form of the dark one.
int pc_colour(int ansi, bool bold) {
    constexpr int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // black red green yellow ...
    if (ansi < 0 || ansi > 15) return -1;
    int bright = ansi >= 8 || bold ? 8 : 0;
    return pc_of_ansi[ansi & 7] + bright;
}

TEST(TerminalTest, ShowsTheSixteenColoursOnTheEightBackgroundsAndBlinking) {
    TmuxServer server;
    for (const auto& type : terminal_types) {
        SCOPED_TRACE(type);
        TmuxSession session("TERM=" + type + " exec " + demo, TmuxOptions().on(server));
        ASSERT_TRUE(session.wait_for("KEYS:"));
        auto lines = parse_styled(session.capture_with_attributes());
        ASSERT_GE(lines.size(), 17u);
        for (int background = 0; background < 8; ++background) {
            const auto& line = lines[9 + background];
            ASSERT_GE(line.size(), 17u) << "background " << background;
            for (int foreground = 0; foreground < 16; ++foreground) {
                const auto& cell = line[foreground];
                SCOPED_TRACE("foreground " + std::to_string(foreground) + " background " +
                             std::to_string(background));
                EXPECT_EQ(cell.glyph, std::string(1, "0123456789ABCDEF"[foreground]));
                EXPECT_EQ(pc_colour(cell.style.foreground, cell.style.bold), foreground);
                EXPECT_EQ(pc_colour(cell.style.background, false), background);
                EXPECT_FALSE(cell.style.blink);
            }
            const auto& star = line[16];
            EXPECT_EQ(star.glyph, "*");
            EXPECT_TRUE(star.style.blink) << "background " << background;
            EXPECT_EQ(pc_colour(star.style.foreground, star.style.bold), 15);
            EXPECT_EQ(pc_colour(star.style.background, false), background);
        }
        // The first row is the start colours, white on black, not the
        // terminal's default colours.
        EXPECT_EQ(pc_colour(lines[0][0].style.foreground, lines[0][0].style.bold), 7);
        EXPECT_EQ(pc_colour(lines[0][0].style.background, false), 0);
        session.send_text("q");
        EXPECT_EQ(session.wait_for_exit(), 0);
    }
}

struct KeyCase {
    const char* tmux_key;  // a tmux key name, or with literal set, text to type
    bool literal;
    const char* echo;  // what the demo prints for it: [code.scan], or nothing
};

const KeyCase key_cases[] = {
    {"Escape", false, "[27.0]"},
    {"Up", false, "[0.72]"},
    {"Down", false, "[0.80]"},
    {"Left", false, "[0.75]"},
    {"Right", false, "[0.77]"},
    {"Home", false, "[0.71]"},
    {"End", false, "[0.79]"},
    {"PPage", false, "[0.73]"},
    {"NPage", false, "[0.81]"},
    {"IC", false, "[0.82]"},
    {"DC", false, "[0.83]"},
    {"F1", false, "[0.59]"},
    {"F2", false, "[0.60]"},
    {"F3", false, "[0.61]"},
    {"F4", false, "[0.62]"},
    {"F5", false, "[0.63]"},
    {"F6", false, "[0.64]"},
    {"F7", false, "[0.65]"},
    {"F8", false, "[0.66]"},
    {"F9", false, "[0.67]"},
    {"F10", false, "[0.68]"},
    {"BSpace", false, "[8.0]"},
    {"C-h", false, "[8.0]"},
    {"Enter", false, "[13.0]"},
    {"Tab", false, "[9.0]"},
    {"C-c", false, "[3.0]"},
    {"C-z", false, "[26.0]"},
    {"C-s", false, "[19.0]"},
    {"C-q", false, "[17.0]"},
    {"C-\\", false, "[28.0]"},
    {"M-a", false, "[0.30]"},
    {"M-q", false, "[0.16]"},
    {"M-p", false, "[0.25]"},
    {"M-l", false, "[0.38]"},
    {"M-z", false, "[0.44]"},
    {"M-M", false, "[0.50]"},
    {"M-1", false, "[0.120]"},
    {"M-9", false, "[0.128]"},
    {"M-0", false, "[0.129]"},
    {"M--", false, "[0.130]"},
    {"M-=", false, "[0.131]"},
    {"Escape", false, "[27.0]"},
    // No key: Alt with a character the PC has no Alt key for, and escape
    // sequences that the terminal's description lacks.
    {"M-!", false, ""},
    {"\x1bé", true, ""},
    {"\x1b[99~", true, ""},
    {"\x1b[1;2Z", true, ""},
    {"\x1bOz", true, ""},
    // Home and End as terminals send them, in the description or not.
    {"\x1b[1~", true, "[0.71]"},
    {"\x1b[4~", true, "[0.79]"},
    {"\x1b[H", true, "[0.71]"},
    {"\x1b[F", true, "[0.79]"},
    {"\x1bOH", true, "[0.71]"},
    {"\x1bOF", true, "[0.79]"},
    {"A", true, "[65.0]"},
    {"é", true, "[130.0]"},
    {"ü", true, "[129.0]"},
    {"£", true, "[156.0]"},
    {"½", true, "[171.0]"},
    // A character code page 437 lacks is its nearest form, or no key.
    {"€", true, "[69.0][85.0][82.0]"},
    {"Ł", true, "[76.0]"},
    {"中x", true, "[120.0]"},
};

TEST(TerminalTest, KeysArriveAsPcKeys) {
    TmuxServer server;
    for (const auto& type : terminal_types) {
        SCOPED_TRACE(type);
        TmuxSession session("TERM=" + type + " exec " + demo, TmuxOptions().on(server));
        ASSERT_TRUE(session.wait_for("KEYS:"));
        std::string expected;
        for (const auto& key : key_cases) {
            // One key at a time: an Escape followed at once by a letter is
            // Alt+letter.
            key.literal ? session.send_text(key.tmux_key) : session.send_key(key.tmux_key);
            expected += key.echo;
            ASSERT_TRUE(session.wait_for(
                [&](const std::string&) {
                    std::string keys = joined(session.lines());
                    return keys.find(expected) != std::string::npos;
                },
                std::string("the echo ") + key.echo + " of " + key.tmux_key));
        }
        session.send_text("q");
        EXPECT_EQ(session.wait_for_exit(), 0);
    }
}

// A lone Escape is the Esc key once nothing follows it, not a second later
// (ncurses' default wait for the rest of a key sequence).
TEST(TerminalTest, LoneEscapeArrivesWithoutWaitingLong) {
    TmuxSession session(demo);
    ASSERT_TRUE(session.wait_for("KEYS:"));
    auto fastest = std::chrono::milliseconds::max();
    std::string expected;
    // The quickest of a few, so that a loaded machine does not fail it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        expected += "[27.0]";
        auto start = TmuxSession::Clock::now();
        session.send_key("Escape");
        ASSERT_TRUE(session.wait_for(
            [&](const std::string&) {
                return joined(session.lines()).find(expected) != std::string::npos;
            },
            "the Esc key"));
        fastest = std::min(fastest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        TmuxSession::Clock::now() - start));
    }
    EXPECT_LT(fastest.count(), 500);
    session.send_text("q");
    EXPECT_EQ(session.wait_for_exit(), 0);
}

// Each step shows while the demo waits for the signal to go on, not for a key.
TEST(TerminalTest, ProgressReachesTheScreenWhileTheProgramRuns) {
    TmuxSession session(demo);
    ASSERT_TRUE(session.wait_for("KEYS:"));
    pid_t pid = demo_pid(session);
    session.send_text("p");
    for (int step = 1; step <= 3; ++step) {
        std::string line = "STEP " + std::to_string(step);
        ASSERT_TRUE(session.wait_for(
            [&](const std::string&) {
                auto lines = session.lines();
                return lines.size() >= 24 && lines[23] == line;
            },
            line));
        if (step < 3) ::kill(pid, SIGUSR1);
    }
    session.send_text("q");
    EXPECT_EQ(session.wait_for_exit(), 0);
}

TEST(TerminalTest, CursorHiddenWhileRunningAndBellRings) {
    TmuxSession session(demo);
    ASSERT_TRUE(session.wait_for("KEYS:"));
    EXPECT_EQ(session.format("#{cursor_flag}"), "0");
    EXPECT_EQ(session.format("#{alternate_on}"), "1");
    // The window is on the control client's screen, where a bell sets no
    // flag: the hook that every bell runs tells of it.
    session.tmux({"set-hook", "-g", "alert-bell", "set-option -g @bell rang"});
    EXPECT_EQ(session.format("#{@bell}"), "");
    session.send_text("b");
    ASSERT_TRUE(session.wait_for("[98.0]"));
    ASSERT_TRUE(session.wait_for(
        [&](const std::string&) { return session.format("#{@bell}") == "rang"; }, "the bell"));
    session.send_text("q");
    EXPECT_EQ(session.wait_for_exit(), 0);
}

// What the user sees in the shell after the program ended: its last screen
// (from the line above to the line below) as text, the shell's own output
// below it, the modes as before, the cursor on.
void expect_shell_after(ShellPane& shell, const std::string& screen_line,
                        const std::string& last_screen_line) {
    auto& session = shell.session();
    ASSERT_TRUE(session.wait_for(
        [](const std::string& screen) {
            auto at = screen.rfind("\nMODES-RESTORED\n");
            return at != std::string::npos && screen.find("READY>", at) != std::string::npos;
        },
        "the shell's prompt after the program"));
    EXPECT_EQ(session.format("#{alternate_on}"), "0");
    EXPECT_EQ(session.format("#{cursor_flag}"), "1");
    EXPECT_EQ(session.format("#{keypad_cursor_flag}"), "0");

    std::string history = session.capture_with_history();
    auto above = history.find(screen_line);
    auto last = history.find(last_screen_line, above == std::string::npos ? 0 : above);
    auto status = history.find("STATUS=", last == std::string::npos ? 0 : last);
    EXPECT_NE(above, std::string::npos) << history;
    EXPECT_NE(last, std::string::npos) << history;
    EXPECT_NE(status, std::string::npos) << "the shell's output below the last screen:\n"
                                         << history;

    // Typing in the shell echoes again, in lines.
    shell.type_line("echo TYPED-$((6*7))");
    EXPECT_TRUE(session.wait_for("TYPED-42"));
    auto lines = session.lines();
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "READY> echo TYPED-$((6*7))") != lines.end())
        << session.capture();
}

void expect_shell_after_demo(ShellPane& shell, const std::string& last_screen_line) {
    expect_shell_after(shell, glyph_rows[4], last_screen_line);
}

TEST(TerminalTest, NormalEndLeavesTheLastScreenAndASaneShell) {
    ShellPane shell;
    shell.run_demo();
    shell.session().send_text("x");
    ASSERT_TRUE(shell.session().wait_for("[120.0]"));
    shell.session().send_text("q");
    EXPECT_EQ(shell.wait_for_demo_end(), 0);
    expect_shell_after_demo(shell, "[120.0][113.0]");
}

TEST(TerminalTest, FatalErrorReportEndsWithStatusOneAndASaneShell) {
    ShellPane shell;
    shell.run_demo();
    auto& session = shell.session();
    session.send_text("f");
    ASSERT_TRUE(session.wait_for("Hit any key to return to system"));
    // Keys typed during the report's pause are discarded; the first one
    // after it ends the program.
    auto deadline = TmuxSession::Clock::now() + TmuxSession::default_timeout;
    do {
        session.send_text("x");
    } while (!session.shows_within("STATUS=", std::chrono::milliseconds(500)) &&
             TmuxSession::Clock::now() < deadline);
    EXPECT_EQ(shell.wait_for_demo_end(), 1);
    expect_shell_after_demo(shell, "Hit any key to return to system");
}

// Waits until the pane's terminal holds at least the given number of bytes
// that no one has read yet.
bool wait_for_unread_input(const TmuxSession& session, int bytes) {
    std::string tty = session.format("#{pane_tty}");
    int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    auto deadline = TmuxSession::Clock::now() + TmuxSession::default_timeout;
    int unread = 0;
    while (ioctl(fd, FIONREAD, &unread) == 0 && unread < bytes &&
           TmuxSession::Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return unread >= bytes;
}

// Keys typed during a long last step are the program's, never the shell's:
// an Enter among them would run a command. The same when a signal ends the
// step.
TEST(TerminalTest, KeysTypedAheadDoNotReachTheShell) {
    for (bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "ended by SIGTERM" : "ended by the program");
        ShellPane shell;
        shell.run_demo();
        auto& session = shell.session();
        pid_t pid = demo_pid(session);
        ASSERT_GT(pid, 0);
        session.send_text(by_signal ? "p" : "w");
        ASSERT_TRUE(session.wait_for("STEP 1"));
        // Ended by a line feed: the shell's line discipline takes it as the
        // end of a line, as an interactive shell with line editing takes
        // Enter.
        const std::string typed = "echo LEAKED-$((6*7))";
        session.send_text(typed);
        session.send_key("C-j");
        ASSERT_TRUE(wait_for_unread_input(session, static_cast<int>(typed.size()) + 1));
        if (by_signal) {
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        } else {
            ASSERT_EQ(kill(pid, SIGUSR1), 0);
            ASSERT_TRUE(session.wait_for("STEP 2"));
            ASSERT_EQ(kill(pid, SIGUSR1), 0);
        }
        EXPECT_EQ(shell.wait_for_demo_end(), by_signal ? 128 + SIGTERM : 0);
        expect_shell_after_demo(shell, by_signal ? "STEP 1" : "STEP 3");
        EXPECT_EQ(session.capture_with_history().find("LEAKED-42"), std::string::npos)
            << session.capture_with_history();
    }
}

// The abrupt ways out: a signal from outside, the demo's own fault or
// abort, or exit() with the terminal still set up.
struct WayOutCase {
    const char* name;
    int signal_number;  // sent from outside unless key is set; 0: none
    const char* key;    // the demo's own way out
    int status;         // as the shell reports it
};

const WayOutCase way_out_cases[] = {
    {"SIGTERM", SIGTERM, nullptr, 128 + SIGTERM}, {"SIGHUP", SIGHUP, nullptr, 128 + SIGHUP},
    {"SIGINT", SIGINT, nullptr, 128 + SIGINT},    {"SIGQUIT", SIGQUIT, nullptr, 128 + SIGQUIT},
    {"SIGBUS", SIGBUS, nullptr, 128 + SIGBUS},    {"SIGFPE", SIGFPE, nullptr, 128 + SIGFPE},
    {"SIGILL", SIGILL, nullptr, 128 + SIGILL},    {"SIGSEGV", SIGSEGV, "s", 128 + SIGSEGV},
    {"SIGABRT", SIGABRT, "a", 128 + SIGABRT},     {"exit", 0, "e", 3},
};

// GoogleTest's messages name a case as the test does.
void PrintTo(const WayOutCase& c, std::ostream* out) { *out << c.name; }

class WayOutTest : public testing::TestWithParam<WayOutCase> {};

TEST_P(WayOutTest, RestoresTheTerminalAndTakesItsNormalCourse) {
    const WayOutCase& c = GetParam();
    ShellPane shell;
    shell.run_demo();
    if (c.key != nullptr) {
        shell.session().send_text(c.key);
    } else {
        pid_t pid = demo_pid(shell.session());
        ASSERT_GT(pid, 0) << shell.session().capture();
        ASSERT_EQ(kill(pid, c.signal_number), 0);
    }
    EXPECT_EQ(shell.wait_for_demo_end(), c.status);
    expect_shell_after_demo(shell, "KEYS:");
}

INSTANTIATE_TEST_SUITE_P(WaysOut, WayOutTest, testing::ValuesIn(way_out_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every signal whose default action ends a process, sent to each of the
// programs at its first screen: the terminal is the shell's again, then the
// signal ends the program as it would have without the handlers.
struct ProgramSignalCase {
    const char* program;
    const char* top_line;
    const char* first_screen;  // its last line
    const char* signal_name;
    int signal_number;
};

std::vector<ProgramSignalCase> program_signal_cases() {
    struct Program {
        const char* name;
        const char* top_line;
        const char* last_line;
    };
    const Program programs[] = {
        {"lurai", "This is the LURA Initializaiton Program", "Enter letter of choice."},
        {"migr5-1", "5.0 to those needed by version 5.1.", "Then hit any key to continue."},
        {"migr6-0", "5.1 to those needed by version 6.0.", "Then hit any key to continue."},
    };
    const std::pair<const char*, int> signals[] = {
        {"SIGHUP", SIGHUP},     {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},
        {"SIGILL", SIGILL},     {"SIGTRAP", SIGTRAP},     {"SIGABRT", SIGABRT},
        {"SIGBUS", SIGBUS},     {"SIGFPE", SIGFPE},       {"SIGUSR1", SIGUSR1},
        {"SIGSEGV", SIGSEGV},   {"SIGUSR2", SIGUSR2},     {"SIGPIPE", SIGPIPE},
        {"SIGALRM", SIGALRM},   {"SIGTERM", SIGTERM},     {"SIGSTKFLT", SIGSTKFLT},
        {"SIGXCPU", SIGXCPU},   {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
        {"SIGPOLL", SIGPOLL},   {"SIGPWR", SIGPWR},       {"SIGSYS", SIGSYS},
        {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
    };
    std::vector<ProgramSignalCase> cases;
    for (const Program& program : programs) {
        for (const auto& [name, number] : signals) {
            cases.push_back({program.name, program.top_line, program.last_line, name, number});
        }
    }
    return cases;
}

class ProgramSignalTest : public testing::TestWithParam<ProgramSignalCase> {};

TEST_P(ProgramSignalTest, RestoresTheTerminalAndEndsAsTheSignalWould) {
    const ProgramSignalCase& c = GetParam();
    ShellPane shell;
    // The program's own process id, for the signal.
    shell.run("sh -c 'echo $$ > pid; exec " + std::string(LURA_BIN_DIR) + "/" + c.program + "'",
              c.first_screen);
    pid_t pid = std::stoi(read_file(shell.directory() / "pid"));
    ASSERT_EQ(kill(pid, c.signal_number), 0);
    EXPECT_EQ(shell.wait_for_demo_end(), 128 + c.signal_number);
    expect_shell_after(shell, c.top_line, c.first_screen);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramSignalTest, testing::ValuesIn(program_signal_cases()),
                         [](const auto& info) {
                             std::string name = info.param.program;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name + "_" + info.param.signal_name;
                         });

// A terminal without an alternate screen (the Linux console): the last
// screen stays where it is, shown once, and the shell goes on below row 25.
TEST(TerminalTest, WithoutAnAlternateScreenTheShellGoesOnBelowTheScreen) {
    for (const char* way_out : {"q", "SIGTERM"}) {
        SCOPED_TRACE(way_out);
        TemporaryDirectory directory;
        TmuxSession session("PS1='READY> ' exec sh",
                            TmuxOptions().in(directory.path()).size(80, 30));
        ASSERT_TRUE(session.wait_for("READY>"));
        session.send_text("TERM=linux " + demo + "; echo STATUS=$?");
        session.send_key("Enter");
        ASSERT_TRUE(session.wait_for("KEYS:"));
        EXPECT_EQ(session.format("#{alternate_on}"), "0");
        if (std::string(way_out) == "q") {
            session.send_text("q");
        } else {
            pid_t pid = demo_pid(session);
            ASSERT_GT(pid, 0);
            kill(pid, SIGTERM);
        }
        ASSERT_TRUE(session.wait_for("\nREADY>"));
        auto lines = session.lines();
        ASSERT_EQ(lines.size(), 30u);
        for (size_t row = 0; row < glyph_rows.size(); ++row) {
            EXPECT_EQ(lines[1 + row], glyph_rows[row]) << "glyph row " << row;
        }
        EXPECT_EQ(lines[17], "KEYS:");
        auto status = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("STATUS=");
        });
        ASSERT_NE(status, lines.end()) << session.capture();
        EXPECT_GE(status - lines.begin(), 24) << session.capture();
        std::string everything = session.capture_with_history();
        EXPECT_EQ(everything.find(glyph_rows[4]), everything.rfind(glyph_rows[4])) << everything;
        EXPECT_EQ(session.format("#{cursor_flag}"), "1");
    }
}

// The shell's report of the stopped job and its prompt after it: a line
// typed before the prompt would be echoed into the report.
bool wait_for_prompt_after_stop(TmuxSession& session) {
    return session.wait_for(
        [](const std::string& screen) {
            auto stopped = screen.find("Stopped");
            return stopped != std::string::npos &&
                   screen.find("\nREADY>", stopped) != std::string::npos;
        },
        "the shell's prompt after the stopped job");
}

TEST(TerminalTest, StopAndContinueFromOutside) {
    ShellPane shell;
    auto& session = shell.session();
    // Straight from the interactive shell, which has job control.
    shell.type_line("stty -a > before; " + demo);
    ASSERT_TRUE(session.wait_for("KEYS:"));
    pid_t pid = demo_pid(session);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    // Stopped, the program has handed the terminal back to the shell.
    ASSERT_TRUE(wait_for_prompt_after_stop(session));
    ASSERT_TRUE(session.wait_for(
        [&](const std::string&) { return session.format("#{alternate_on}") == "0"; },
        "the main screen while stopped"));
    shell.type_line("stty -a > during; cmp -s before during && echo MODES\"\"-WHILE-STOPPED");
    ASSERT_TRUE(session.wait_for("\nMODES-WHILE-STOPPED"));

    shell.type_line(std::string("fg; ") + ShellPane::report);
    ASSERT_TRUE(session.wait_for(
        [&](const std::string& screen) {
            return session.format("#{alternate_on}") == "1" &&
                   screen.find("KEYS:") != std::string::npos &&
                   screen.find(glyph_rows[5]) != std::string::npos;
        },
        "the demo's screen drawn again"));
    EXPECT_EQ(session.format("#{cursor_flag}"), "0");
    // Raw again: a single key arrives without Enter.
    session.send_text("x");
    ASSERT_TRUE(session.wait_for("[120.0]"));
    session.send_text("q");
    EXPECT_EQ(shell.wait_for_demo_end(), 0);
    expect_shell_after_demo(shell, "[120.0][113.0]");
}

// Continued in the middle of a step that prints nothing, the program shows
// its screen again at once, not only with its next output.
TEST(TerminalTest, ContinuedDuringAStepThatPrintsNothingTheScreenComesBack) {
    ShellPane shell;
    auto& session = shell.session();
    shell.type_line(demo);
    ASSERT_TRUE(session.wait_for("KEYS:"));
    pid_t pid = demo_pid(session);
    ASSERT_GT(pid, 0);
    session.send_text("p");
    ASSERT_TRUE(session.wait_for("STEP 1"));
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(wait_for_prompt_after_stop(session));
    shell.type_line(std::string("fg; ") + ShellPane::report);
    ASSERT_TRUE(session.wait_for(
        [&](const std::string& screen) {
            return session.format("#{alternate_on}") == "1" &&
                   screen.find(glyph_rows[5]) != std::string::npos &&
                   screen.find("STEP 1") != std::string::npos;
        },
        "the demo's screen drawn again while its step waits"));
    auto lines = session.lines();
    ASSERT_GE(lines.size(), 24u);
    for (size_t row = 0; row < glyph_rows.size(); ++row) {
        EXPECT_EQ(lines[1 + row], glyph_rows[row]) << "glyph row " << row;
    }
    EXPECT_EQ(lines[17], "KEYS:");
    EXPECT_EQ(lines[18], "[112.0]");
    EXPECT_EQ(lines[23], "STEP 1");
    ASSERT_EQ(kill(pid, SIGUSR1), 0);
    ASSERT_TRUE(session.wait_for("STEP 2"));
    ASSERT_EQ(kill(pid, SIGUSR1), 0);
    ASSERT_TRUE(session.wait_for("STEP 3"));
    session.send_text("q");
    EXPECT_EQ(shell.wait_for_demo_end(), 0);
}

TEST(TerminalTest, TooSmallWindowShowsANoticeAndDiscardsTheKeys) {
    TmuxSession session(demo);
    ASSERT_TRUE(session.wait_for("KEYS:"));
    session.resize(60, 20);
    ASSERT_TRUE(session.wait_for("The window is too small."));
    EXPECT_TRUE(session.wait_for("it has 60 columns and 20 rows."));
    session.send_text("x");
    session.resize(80, 24);
    ASSERT_TRUE(session.wait_for("it has 80 columns and 24 rows."));
    session.send_text("y");
    // Still too small: the demo has seen the keys typed before.
    session.resize(90, 24);
    ASSERT_TRUE(session.wait_for("it has 90 columns and 24 rows."));
    session.resize(100, 30);
    // Back at full size: the screen drawn again, whole; the keys typed
    // meanwhile were answers the user could not see, and are gone.
    ASSERT_TRUE(session.wait_for(glyph_rows[5]));
    session.send_text("z");
    ASSERT_TRUE(session.wait_for("[122.0]"));
    auto lines = session.lines();
    ASSERT_GE(lines.size(), 19u);
    for (size_t row = 0; row < glyph_rows.size(); ++row) {
        EXPECT_EQ(lines[1 + row], glyph_rows[row]) << "glyph row " << row;
    }
    EXPECT_EQ(lines[17], "KEYS:");
    EXPECT_EQ(lines[18], "[122.0]") << session.capture();
    EXPECT_EQ(session.capture().find("too small"), std::string::npos);
    session.send_text("q");
    EXPECT_EQ(session.wait_for_exit(), 0);
}

// The processor time the process has taken so far, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The fields after the command's name, which ends in the last ')'.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) ticks += std::stol(field);
    }
    return ticks;
}

// The bytes the process has read so far, from whatever file.
long bytes_read(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string name; in >> name;) {
        long value = 0;
        in >> value;
        if (name == "rchar:") return value;
    }
    return -1;
}

// A window made too small while a frame of the progress line waits to be
// shown leaves the program idle behind the notice, not spinning.
TEST(TerminalTest, TooSmallDuringAProgressStepTheProgramWaitsIdle) {
    TmuxSession session(demo);
    ASSERT_TRUE(session.wait_for("KEYS:"));
    pid_t pid = demo_pid(session);
    long read_before = bytes_read(pid);
    session.send_text("p");
    // Made too small as soon as the demo has read the key, the window hides
    // the step's frame while it is held back; a key that came after the
    // window shrank would be dropped instead.
    auto deadline = TmuxSession::Clock::now() + TmuxSession::default_timeout;
    while (bytes_read(pid) <= read_before && TmuxSession::Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    session.resize(60, 20);
    ASSERT_TRUE(session.wait_for("The window is too small."));
    long before = cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(cpu_ticks(pid) - before, sysconf(_SC_CLK_TCK) / 10);
    session.resize(80, 25);
    ASSERT_TRUE(session.wait_for("STEP 1"));
    ::kill(pid, SIGUSR1);
    ASSERT_TRUE(session.wait_for("STEP 2"));
    ::kill(pid, SIGUSR1);
    ASSERT_TRUE(session.wait_for("STEP 3"));
    session.send_text("q");
    EXPECT_EQ(session.wait_for_exit(), 0);
}

TEST(TerminalTest, TooSmallAtStartShowsTheNoticeUntilTheWindowGrows) {
    TmuxSession session(demo, TmuxOptions().size(70, 25));
    ASSERT_TRUE(session.wait_for("The window is too small."));
    session.resize(80, 25);
    ASSERT_TRUE(session.wait_for("KEYS:"));
    EXPECT_EQ(session.lines()[1], glyph_rows[0]);
    session.send_text("q");
    EXPECT_EQ(session.wait_for_exit(), 0);
}

// At 80x24, the default size of most terminals, the program asks the
// terminal once for 80x25; tmux refuses. The notice says how to leave, and
// ESC or Ctrl+C there ends the program with status 1 and one line saying
// the size needed and the size found. Where the window did grow, the end
// gives it back its size.
TEST(TerminalTest, At80x24TheProgramAsksToGrowAndTheNoticeCanBeLeft) {
    struct Case {
        const char* name;
        const char* key;  // pressed at the notice; none: the window grows
        int status;
    };
    const Case cases[] = {
        {"ESC at the notice", "Escape", 1},
        {"Ctrl+C at the notice", "C-c", 1},
        {"the window grown", nullptr, 0},
    };
    TmuxServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        // script keeps what the demo writes to its terminal.
        // The pane's shell stays, so that tmux reports the terminal's state.
        TmuxSession session(
            "script -q -e -c '" + demo + " 2>err' typescript; echo STATUS=$?; exec sleep 60",
            TmuxOptions().in(directory.path()).size(80, 24).on(server));
        ASSERT_TRUE(session.wait_for("The window is too small."));
        EXPECT_TRUE(session.wait_for("it has 80 columns and 24 rows."));
        EXPECT_TRUE(session.wait_for("Make the window larger, or press ESC or Ctrl+C to leave."));
        if (c.key != nullptr) {
            session.send_key(c.key);
        } else {
            session.resize(80, 25);
            ASSERT_TRUE(session.wait_for("KEYS:"));
            session.send_text("q");
        }
        ASSERT_TRUE(session.wait_for("STATUS=" + std::to_string(c.status)));
        EXPECT_EQ(session.format("#{alternate_on}"), "0");
        EXPECT_EQ(session.format("#{cursor_flag}"), "1");
        std::string message = read_file(directory.path() / "err");
        EXPECT_EQ(message, c.status == 0 ? ""
                                         : "GLYPHS: the window needs 80 columns and 25 rows; it "
                                           "has 80 columns and 24 rows\n");
        std::string typescript = read_file(directory.path() / "typescript");
        auto asked = typescript.find("\x1b[8;25;80t");
        EXPECT_NE(asked, std::string::npos);
        EXPECT_EQ(typescript.find("\x1b[8;25;80t", asked + 1), std::string::npos) << "asked twice";
        // Given back only where the window changed.
        EXPECT_EQ(typescript.find("\x1b[8;24;80t") != std::string::npos, c.key == nullptr);
    }
}

// Descriptions of terminals that lack what the screens need, made from
// tmux's own with one capability taken away.
const char* const lacking_terminals =
    "lura-noclear|without clear screen,\n\tclear@, use=tmux-256color,\n"
    "lura-nocup|without cursor addressing,\n\tcup@, use=tmux-256color,\n";

struct NotATerminalCase {
    const char* name;
    const char* environment;
    const char* redirection;
    const char* says;  // the cause, in the line
};

TEST(TerminalTest, WithoutATerminalOneLineOnStandardErrorAndStatusOne) {
    const NotATerminalCase cases[] = {
        {"standard input", "", "< /dev/null", "terminal"},
        {"standard output", "", "> out", "terminal"},
        {"an unknown terminal type", "TERM=bogus ", "", "terminal type bogus"},
        {"TERM not set", "unset TERM; ", "", "TERM is not set"},
        {"TERM empty", "TERM= ", "", "TERM is empty"},
        // Nothing could be drawn where it belongs.
        {"a dumb terminal", "TERM=dumb ", "", "terminal type dumb"},
        {"a terminal without clear screen", "TERMINFO=terminfo TERM=lura-noclear ", "",
         "terminal type lura-noclear"},
        {"a terminal without cursor addressing", "TERMINFO=terminfo TERM=lura-nocup ", "",
         "terminal type lura-nocup"},
        // Not the terminal's fault: no descriptor left for the terminal's
        // description, or for the pipe before it.
        {"too many open files", "prlimit --nofile=5 ", "", "too many open files"},
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizers' runtime reports with a descriptor of its own.
        {"too many open files for the pipe", "prlimit --nofile=4 ", "", "too many open files"},
        // An address space too small for the watcher thread's stack, which
        // a large stack limit makes 64 MiB.
        {"a small address space", "prlimit --stack=67108864 --as=40960000 ", "", "out of memory"},
#endif
    };
    TmuxServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        std::ofstream(directory.path() / "lacking.src") << lacking_terminals;
        TmuxSession session("tic -x -o terminfo lacking.src; " + std::string(c.environment) + demo +
                                " " + c.redirection + " 2> err",
                            TmuxOptions().in(directory.path()).on(server));
        EXPECT_EQ(session.wait_for_exit(), 1);
        std::string message = read_file(directory.path() / "err");
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(session.format("#{alternate_on}"), "0");
        EXPECT_EQ(session.capture().find("GLYPHS"), std::string::npos) << session.capture();
    }
}

// Before it touches the terminal.
TEST(TerminalTest, OutsideEveryMappedDriveOneLineNamingTheDirectoryAndStatusOne) {
    TemporaryDirectory start;
    TemporaryDirectory drive_c;
    TmuxSession session("LURA_DRIVE_C=" + drive_c.path().string() + " " + demo + " 2> err",
                        TmuxOptions().in(start.path()));
    EXPECT_EQ(session.wait_for_exit(), 1);
    std::string message = read_file(start.path() / "err");
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find(std::filesystem::canonical(start.path()).string()), std::string::npos)
        << message;
    EXPECT_EQ(session.capture().find("KEYS:"), std::string::npos) << session.capture();
}

}  // namespace
}  // namespace lura::test
