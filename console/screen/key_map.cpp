#include "console/screen/key_map.h"

#include <array>
#include <string_view>
#include <utility>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "console/text/cp437.h"

namespace lura {

namespace {

constexpr Key extended(uint8_t scan) { return Key{0, scan}; }
constexpr Key ordinary(uint8_t code) { return Key{code, 0}; }

constexpr uint8_t esc = 27;
constexpr uint8_t enter = 13;
constexpr uint8_t backspace = 8;

constexpr std::array<std::pair<int, Key>, 32> key_codes = {{
    {KEY_UP, extended(72)},
    {KEY_DOWN, extended(80)},
    {KEY_LEFT, extended(75)},
    {KEY_RIGHT, extended(77)},
    {KEY_HOME, extended(71)},
    {KEY_END, extended(79)},
    {KEY_PPAGE, extended(73)},
    {KEY_NPAGE, extended(81)},
    {KEY_IC, extended(82)},
    {KEY_DC, extended(83)},
    // Some terminals send Home and End as the VT220 Find and Select keys.
    {KEY_FIND, extended(71)},
    {KEY_SELECT, extended(79)},
    // The keypad with Num Lock off.
    {KEY_A1, extended(71)},
    {KEY_A3, extended(73)},
    {KEY_B2, extended(76)},
    {KEY_C1, extended(79)},
    {KEY_C3, extended(81)},
    {KEY_BTAB, extended(15)},
    {KEY_F(1), extended(59)},
    {KEY_F(2), extended(60)},
    {KEY_F(3), extended(61)},
    {KEY_F(4), extended(62)},
    {KEY_F(5), extended(63)},
    {KEY_F(6), extended(64)},
    {KEY_F(7), extended(65)},
    {KEY_F(8), extended(66)},
    {KEY_F(9), extended(67)},
    {KEY_F(10), extended(68)},
    {KEY_F(11), extended(133)},
    {KEY_F(12), extended(134)},
    {KEY_BACKSPACE, ordinary(backspace)},
    {KEY_ENTER, ordinary(enter)},
}};

// Home and End as terminals send them in either cursor-key mode, the VT220
// editing keys among them, after the ESC.
constexpr std::array<std::pair<std::string_view, Key>, 6> home_and_end_sequences = {{
    {"[1~", extended(71)},
    {"[4~", extended(79)},
    {"[H", extended(71)},
    {"[F", extended(79)},
    {"OH", extended(71)},
    {"OF", extended(79)},
}};
constexpr size_t longest_sequence = 3;

// xterm numbers the function keys with modifiers past F12: F13-F24 are
// Shift+F1-F12, F25-F36 Ctrl+F1-F12, F49-F60 Alt+F1-F12. The PC gives
// F1-F10 with each modifier a run of ten scan codes.
struct ModifiedFunctionKeys {
    int first_curses_key;
    uint8_t first_scan;
};
constexpr std::array<ModifiedFunctionKeys, 3> modified_function_keys = {{
    {KEY_F(13), 84},   // Shift
    {KEY_F(25), 94},   // Ctrl
    {KEY_F(49), 104},  // Alt
}};

// The rows of the PC keyboard that have Alt keys, each with the scan code
// of its first key; the scan codes run on along the row. Alt with the top
// row's keys gives scan codes of its own, after those of the keypad.
struct AltRow {
    std::string_view keys;
    uint8_t first_scan;
};
constexpr std::array<AltRow, 4> alt_rows = {{
    {"1234567890-=", 120},
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
}};

}  // namespace

std::optional<Key> key_for_key_code(int key_code) {
    for (const auto& [code, key] : key_codes) {
        if (code == key_code) return key;
    }
    for (const auto& run : modified_function_keys) {
        int offset = key_code - run.first_curses_key;
        if (offset >= 0 && offset < 10)
            return extended(static_cast<uint8_t>(run.first_scan + offset));
    }
    return std::nullopt;
}

std::optional<Key> key_for_character(char32_t c) {
    // Ctrl+@ gives NUL; the PC reports it as an extended key.
    if (c == 0) return extended(3);
    // Terminals send DEL (or Ctrl+H) for Backspace, and some send line feed
    // for Enter.
    if (c == 127) return ordinary(backspace);
    if (c == '\n') return ordinary(enter);
    if (c < 127) return ordinary(static_cast<uint8_t>(c));
    // Only the upper half: a typed smiling face is not Ctrl+A.
    auto byte = cp437_from_code_point(c);
    if (byte && *byte >= 128) return ordinary(*byte);
    return std::nullopt;
}

std::vector<Key> keys_for_character(char32_t c) {
    if (auto key = key_for_character(c)) return {*key};
    std::vector<Key> keys;
    for (char byte : cp437_transliteration(c)) {
        keys.push_back(Key{static_cast<uint8_t>(byte), 0, true});
    }
    return keys;
}

std::optional<Key> alt_key_for_character(char32_t c) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    for (const auto& row : alt_rows) {
        auto at = row.keys.find(static_cast<char>(c < 128 ? c : 0));
        if (at != std::string_view::npos)
            return extended(static_cast<uint8_t>(row.first_scan + at));
    }
    return std::nullopt;
}

void KeyDecoder::feed(TerminalInput input, std::vector<Key>& keys) {
    bool is_character = input.kind == TerminalInput::Kind::character;
    if (state_ == State::escape) {
        state_ = State::ground;
        if (is_character && input.value != esc) {
            if (input.value == '[') {
                state_ = State::control_sequence;
                sequence_ = "[";
            } else if (input.value == 'O') {
                state_ = State::single_shift;
                sequence_ = "O";
            } else if (auto alt = alt_key_for_character(static_cast<char32_t>(input.value))) {
                keys.push_back(*alt);
            }
            return;
        }
        keys.push_back(ordinary(esc));
    } else if (state_ != State::ground) {
        if (continue_sequence(input, keys)) return;
    }
    if (is_character && input.value == esc) {
        state_ = State::escape;
        return;
    }
    if (is_character) {
        std::vector<Key> own = keys_for_character(static_cast<char32_t>(input.value));
        keys.insert(keys.end(), own.begin(), own.end());
    } else if (auto key = key_for_key_code(input.value)) {
        keys.push_back(*key);
    }
}

// ECMA-48: parameter bytes 0x30-0x3F, then intermediate bytes 0x20-0x2F,
// then one final byte 0x40-0x7E.
bool KeyDecoder::continue_sequence(TerminalInput input, std::vector<Key>& keys) {
    bool is_character = input.kind == TerminalInput::Kind::character;
    int32_t c = input.value;
    bool in_sequence = is_character && c >= 0x20 && c <= 0x7E;
    if (in_sequence && sequence_.size() <= longest_sequence) sequence_ += static_cast<char>(c);
    if (is_character && c >= 0x20 && c <= 0x3F) {
        // No longer ESC O alone, which would be Alt+O.
        state_ = State::control_sequence;
        return true;
    }
    if (is_character && c >= 0x40 && c <= 0x7E) {
        state_ = State::ground;
        for (const auto& [sequence, key] : home_and_end_sequences) {
            if (sequence == sequence_) keys.push_back(key);
        }
        return true;
    }
    state_ = State::ground;
    return false;
}

void KeyDecoder::end_of_input(std::vector<Key>& keys) {
    // ESC O alone is Alt+O; the start of a sequence cut short is no key.
    if (state_ == State::escape) keys.push_back(ordinary(esc));
    if (state_ == State::single_shift) keys.push_back(*alt_key_for_character('o'));
    state_ = State::ground;
}

}  // namespace lura
