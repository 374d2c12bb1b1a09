// Texts compared as a writer types them: without regard to case, and with
// letters that carry accents matching their plain form ("cafe" finds "Café").
#pragma once

#include <string>
#include <string_view>

namespace lura {

// The UTF-8 text in lower case, each letter with an accent as its plain
// letter; a character with no plain form stays as it is.
std::string plain_form(std::string_view utf8);
// Whether the plain form of the text holds that of the part.
bool holds_plainly(std::string_view text, std::string_view part);

}  // namespace lura
