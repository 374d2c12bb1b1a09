// Which terminal type ncurses is started with: where the terminal fills what
// it erases with the current background colour though TERM does not say so,
// a type that says so, and ncurses clears the black screen with an erase
// instead of a blank for every cell.
#pragma once

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <string>

namespace lura {

// The type for TERM, TMUX and STY (null when not set); empty to keep TERM.
// tmux erases so, and its panes set TMUX; GNU screen, the other user of the
// screen types, does not, and sets STY. tmux inside GNU screen is taken for
// GNU screen: that costs bytes, never a wrong colour.
std::string background_erasing_type(const char* term, const char* tmux, const char* sty);

// ncurses started on standard output with that type, found among the
// system's types or the program's own; null when there is none or it is not
// found.
SCREEN* new_background_erasing_terminal();

}  // namespace lura
