/*
 * Sends each printing or cursor call through the same steps: the hook of begin_call runs, the
 * screen model changes, then show hands the model to the backend and clears its damage. Setting
 * colours changes the model alone, without hook or show. Keys come from the backend and are
 * returned as text, which is empty only when poll_key finds none.
 */
#include "console/screen/console.h"

namespace lura {

void Console::clear_screen() {
    begin_call();
    screen_.clear_screen();
    show();
}

void Console::move_cursor(std::optional<int> row, std::optional<int> column,
                          std::optional<int> visible) {
    begin_call();
    screen_.move_cursor(row, column, visible);
    show();
}

void Console::print_text(const Text& text) {
    begin_call();
    screen_.print_text(text);
    show();
}

void Console::print_line(const Text& text) {
    begin_call();
    screen_.print_line(text);
    show();
}

void Console::tab_to_column(int n) {
    begin_call();
    screen_.tab_to_column(n);
    show();
}

void Console::print_number_field(int16_t value, int width) {
    begin_call();
    screen_.print_number_field(value, width);
    show();
}

void Console::set_colours(int foreground, int background) {
    screen_.set_colours(foreground, background);
}

namespace {

// An ordinary key gives one character; an extended key gives two, NUL and its scan code, so Up is
// 0, 72.
Text key_text(const Key& key) {
    if (key.code != 0) return Text(1, static_cast<char>(key.code));
    return Text{'\0', static_cast<char>(key.scan)};
}

}  // namespace

// Keys of a transliteration are taken and dropped here; without waiting, the loop ends once the
// queue is empty.
std::optional<Key> Console::take_single_key(bool wait) {
    for (;;) {
        std::optional<Key> key = backend_.take_key(wait);
        if (!key || !key->transliterated) return key;
    }
}

Text Console::poll_key() {
    begin_call();
    std::optional<Key> key = take_single_key(false);
    return key ? key_text(*key) : Text{};
}

// Takes transliterated keys too, unlike the other two readers. An extended key comes out as a
// single NUL, its scan code lost.
Text Console::read_key_char() {
    begin_call();
    Key key = *backend_.take_key(true);
    return Text(1, static_cast<char>(key.code));
}

Text Console::wait_for_any_key() {
    begin_call();
    // Keys typed ahead are discarded first, so that only a key pressed from now on ends the wait.
    while (!poll_key().empty()) {
    }
    return key_text(*take_single_key(true));
}

}  // namespace lura
