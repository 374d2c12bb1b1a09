// The console of the tests: keys come from a script, each delivered when the
// program next waits for a key; the screen is read back as text.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "console/screen/console.h"

namespace lura {

// Thrown when the program waits for a key and the script has none left: the
// test fails at once, with the screen in the message, instead of hanging.
class ScriptExhausted : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class HeadlessConsole : public ConsoleBackend {
  public:
    using Check = std::function<void(const Screen&)>;

    // Keys delivered one at a time, each when the program next waits. A text
    // is a run of ordinary keys.
    HeadlessConsole& key(Key key);
    HeadlessConsole& keys(const Text& ordinary_keys);
    HeadlessConsole& extended(uint8_t scan) { return key(Key::extended(scan)); }
    // Runs when the program next waits, before the next scripted key is
    // delivered. Keys it types ahead are queued behind that key, as if typed
    // right after it.
    HeadlessConsole& at_wait(Check check);
    // Keys already typed ahead: queued now, before the program asks.
    HeadlessConsole& type_ahead(const Text& ordinary_keys);
    HeadlessConsole& type_ahead(Key key);

    void show(const Screen& screen) override;
    std::optional<Key> take_key(bool wait) override;

    bool script_done() const { return script_.empty(); }
    int waits() const { return waits_; }
    const Screen* last_screen() const { return last_; }

  private:
    std::deque<std::variant<Key, Check>> script_;
    std::deque<Key> typed_ahead_;
    const Screen* last_ = nullptr;
    int waits_ = 0;
};

// The screen as 25 lines of text (CP437 bytes, trailing spaces removed).
std::vector<std::string> screen_lines(const Screen& screen);
std::string screen_dump(const Screen& screen);

}  // namespace lura
