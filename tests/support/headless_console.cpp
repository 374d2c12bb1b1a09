/*
 * Feeds a program its keys from two queues and keeps a pointer to the screen it last showed.
 * Typed-ahead keys are taken first, whether or not the caller waits; steps of the script are used
 * up only by a wait. The queueing methods return the console itself, so that a test can chain
 * them.
 */
#include "tests/support/headless_console.h"

#include <sstream>

namespace lura {

HeadlessConsole& HeadlessConsole::key(Key key) {
    script_.push_back(key);
    return *this;
}

HeadlessConsole& HeadlessConsole::keys(const Text& ordinary_keys) {
    for (char c : ordinary_keys) key(Key::ordinary(static_cast<uint8_t>(c)));
    return *this;
}

HeadlessConsole& HeadlessConsole::at_wait(Check check) {
    script_.push_back(std::move(check));
    return *this;
}

HeadlessConsole& HeadlessConsole::type_ahead(const Text& ordinary_keys) {
    for (char c : ordinary_keys) typed_ahead_.push_back(Key::ordinary(static_cast<uint8_t>(c)));
    return *this;
}

HeadlessConsole& HeadlessConsole::type_ahead(Key key) {
    typed_ahead_.push_back(key);
    return *this;
}

// Keeps the address, not a copy: checks and dumps see the screen as it is when they run, so it
// must outlive them.
void HeadlessConsole::show(const Screen& screen) { last_ = &screen; }

std::optional<Key> HeadlessConsole::take_key(bool wait) {
    if (!typed_ahead_.empty()) {
        Key key = typed_ahead_.front();
        typed_ahead_.pop_front();
        return key;
    }
    if (!wait) return std::nullopt;
    ++waits_;
    while (!script_.empty()) {
        // The step leaves the queue before a check runs, so script_done() is already true during a
        // last check.
        auto step = std::move(script_.front());
        script_.pop_front();
        if (auto* key = std::get_if<Key>(&step)) return *key;
        if (last_) std::get<Check>(step)(*last_);
    }
    // Keys a check typed ahead with no scripted key after them.
    if (!typed_ahead_.empty()) return take_key(true);
    throw ScriptExhausted("the program waits for a key after the last scripted key; screen:\n" +
                          (last_ ? screen_dump(*last_) : std::string("(nothing shown)")));
}

std::vector<std::string> screen_lines(const Screen& screen) {
    std::vector<std::string> lines;
    for (int row = 1; row <= Screen::rows; ++row) {
        std::string line = screen.row_text(row);
        // In a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

std::string screen_dump(const Screen& screen) {
    std::ostringstream out;
    int row = 1;
    for (const std::string& line : screen_lines(screen)) {
        out << (row < 10 ? " " : "") << row << "|" << line << "\n";
        ++row;
    }
    return out.str();
}

}  // namespace lura
