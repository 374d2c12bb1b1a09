// The console operations the programs call: output goes to the screen model
// and at once to the backend; keys come from the backend.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "console/screen/screen.h"
#include "console/text/text.h"

namespace lura {

// One key as the PC keyboard reports it: an ordinary key has its character
// code (1-255); an extended key has code 0 and its scan code.
struct Key {
    uint8_t code = 0;
    uint8_t scan = 0;
    // One of the keys of a typed character's transliteration ("EUR" for the
    // euro sign), which is no PC key: typed text takes it, a screen that
    // takes one key does not.
    bool transliterated = false;
    bool operator==(const Key&) const = default;
    static Key ordinary(uint8_t code) { return Key{code, 0}; }
    static Key extended(uint8_t scan) { return Key{0, scan}; }
};

// A view of the screen and a source of keys: the real terminal or the
// headless console of the tests.
class ConsoleBackend {
  public:
    virtual ~ConsoleBackend() = default;
    // Shows the screen as it is now; its damage tells what changed since the
    // last show.
    virtual void show(const Screen& screen) = 0;
    // The next key: without waiting, nullopt when none is queued; waiting,
    // blocks until a key is there.
    virtual std::optional<Key> take_key(bool wait) = 0;
    // The short pause of the fatal error report.
    virtual void pause() {}
};

class Console {
  public:
    explicit Console(ConsoleBackend& backend) : backend_(backend) {}

    void clear_screen();
    void move_cursor(std::optional<int> row, std::optional<int> column,
                     std::optional<int> visible = std::nullopt);
    int cursor_row() const { return screen_.print_row(); }
    void print_text(const Text& text);
    void print_line(const Text& text = {});
    void tab_to_column(int n);
    void print_number_field(int16_t value, int width);
    void set_colours(int foreground, int background);

    Text poll_key();
    Text read_key_char();
    Text wait_for_any_key();
    void pause() {
        begin_call();
        backend_.pause();
    }

    const Screen& screen() const { return screen_; }
    ConsoleBackend& backend() { return backend_; }

    // Runs at the start of every call above that prints, moves the cursor,
    // waits or pauses, before the screen changes.
    void before_each_call(std::function<void()> first) { first_ = std::move(first); }

  private:
    // The next key that is a PC key itself.
    std::optional<Key> take_single_key(bool wait);
    void begin_call() {
        if (first_) first_();
    }
    // The backend sees what changed since it last looked.
    void show() {
        backend_.show(screen_);
        screen_.clear_damage();
    }

    ConsoleBackend& backend_;
    Screen screen_;
    std::function<void()> first_;
};

}  // namespace lura
