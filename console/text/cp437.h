// The PC character set (code page 437) as Unicode: the glyph the terminal
// shows for each byte, and the byte a typed character stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lura {

// The UTF-8 text of the glyph of a byte. The codes below 32 and 127 have the
// glyphs of the PC screen (a smiling face for 1, a house for 127); 0 shows as
// a space.
std::string_view cp437_glyph(uint8_t byte);

// The Unicode code point of the glyph of a byte.
char32_t cp437_code_point(uint8_t byte);

// The byte whose glyph is the code point, nullopt when code page 437 has no
// such character. A space gives 32, never 0.
std::optional<uint8_t> cp437_from_code_point(char32_t code_point);

// The bytes of the nearest form glibc's iconv gives for a character that
// code page 437 lacks (CP437//TRANSLIT: "EUR" for the euro sign, "L" for a
// Polish L with stroke); empty when it gives none. Letters of other
// alphabets become Latin ones where glibc knows how, accents are dropped
// otherwise. Control characters give nothing.
std::string cp437_transliteration(char32_t code_point);

// The UTF-8 text of a run of bytes, each shown as its glyph.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace lura
