// The real terminal: the screen model shown through ncursesw, keys decoded
// into PC key codes.
#pragma once

#include <memory>

#include "console/screen/console.h"

namespace lura {

// Sets up the terminal (raw, unechoed, no key sends a signal) and restores it
// on every way out. Both standard input and output must be a terminal.
std::unique_ptr<ConsoleBackend> open_terminal();

}  // namespace lura
