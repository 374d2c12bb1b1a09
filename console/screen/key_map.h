// Terminal input as PC keys: ncurses key codes and characters, and the ESC
// prefix that terminals send for Alt+letter. Pure data and functions, so the
// mapping is tested without a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/screen/console.h"

namespace lura {

// One unit of input as ncurses get_wch delivers it: a character (a Unicode
// code point) or a key code such as KEY_UP.
struct TerminalInput {
    enum class Kind { character, key_code };
    Kind kind = Kind::character;
    int32_t value = 0;

    static TerminalInput character(char32_t c) {
        return {Kind::character, static_cast<int32_t>(c)};
    }
    static TerminalInput key_code(int code) { return {Kind::key_code, code}; }
};

// The PC key of an ncurses key code; nullopt for keys the PC keyboard lacks.
std::optional<Key> key_for_key_code(int key_code);

// The PC key of a typed character: ASCII and control characters as their
// code (DEL and Backspace as 8, line feed and carriage return as Enter 13),
// other characters as their code page 437 byte; nullopt for characters code
// page 437 lacks.
std::optional<Key> key_for_character(char32_t c);

// Alt with a letter (either case): the PC scan code of Alt+letter.
std::optional<Key> alt_key_for_letter(char32_t c);

// Turns a stream of input units into keys. An ESC followed at once by a
// letter is Alt+letter; an ESC with nothing after it in the same burst of
// input is the Esc key, decided when the burst ends.
class KeyDecoder {
  public:
    void feed(TerminalInput input, std::vector<Key>& keys);
    // No more input is waiting: a pending ESC is the Esc key.
    void end_of_input(std::vector<Key>& keys);
    bool escape_pending() const { return escape_pending_; }

  private:
    bool escape_pending_ = false;
};

}  // namespace lura
