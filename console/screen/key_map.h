// Terminal input as PC keys: ncurses key codes and characters, the ESC
// prefix that terminals send for Alt, and the escape sequences that no key
// of the PC sends. Pure data and functions, so the
// mapping is tested without a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// A typed character as keys: its own key, or else one ordinary key for each
// code page 437 byte of its transliteration ("EUR" for the euro sign), so
// that each counts towards a field's limit like a typed one, each marked
// as transliterated; none when it has neither.
std::vector<Key> keys_for_character(char32_t c);

// Alt with a character: the PC scan code of Alt+letter (either case), of
// Alt+1 to Alt+0, Alt+- and Alt+=; nullopt for characters without an Alt key.
std::optional<Key> alt_key_for_character(char32_t c);

// Turns a stream of input units into keys. An ESC followed at once by a
// character is Alt with it, a key only where the PC has one; an ESC with
// nothing after it in the same burst of input is the Esc key, decided when
// the burst ends. ncurses turns the sequences of the terminal's description
// into key codes and passes others on as characters: an ESC [ (CSI) or
// ESC O (SS3) sequence that arrives so gives no key, except the Home and End
// that terminals send whatever their description says.
class KeyDecoder {
  public:
    void feed(TerminalInput input, std::vector<Key>& keys);
    // No more input is waiting: a pending ESC is the Esc key.
    void end_of_input(std::vector<Key>& keys);
    bool escape_pending() const { return state_ != State::ground; }

  private:
    enum class State { ground, escape, control_sequence, single_shift };
    // Within a sequence: whether the input belongs to it.
    bool continue_sequence(TerminalInput input, std::vector<Key>& keys);

    State state_ = State::ground;
    // The sequence so far, after its ESC; a long one is cut, matching none.
    std::string sequence_;
};

}  // namespace lura
