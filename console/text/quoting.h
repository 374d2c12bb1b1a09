// Linux paths and names as the programs print them. A name may hold any byte
// but NUL and "/": an escape sequence in a directory's name must reach the
// terminal as text, never act on it.
#pragma once

#include <string>
#include <string_view>

namespace lura {

// The path unchanged when it is printable UTF-8; else quoted as GNU ls's
// shell-escape style writes it, each run of control bytes (C0, DEL, C1) or
// bytes that are no UTF-8 as $'...' with C escapes, the rest in single
// quotes: 'a'$'\033'']0;x'$'\a''b'. That form can be typed back into a shell.
std::string quoted_path(std::string_view path);

// The path as one word to type into a shell: also quoted where a shell would
// split or expand it ('my data').
std::string shell_word(std::string_view path);

}  // namespace lura
