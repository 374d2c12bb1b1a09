#include "console/text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "console/text/transliteration.h"

namespace lura {

namespace {

// The screen glyph of every code-page-437 byte, as UTF-8: row n holds the
// bytes 16n to 16n+15. Codes 1 to 31 are the PC's pictures, not control
// characters; code 0 has no glyph of its own and shows as an empty cell.
// clang-format off
constexpr std::array<std::string_view, 256> glyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 00
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 20
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 30
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 40
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 50
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 60
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 70
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",  // F0
};
// clang-format on

// The glyphs are single code points of at most three UTF-8 bytes.
constexpr char32_t decode(std::string_view utf8) {
    auto byte = [&](size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(utf8[i]));
    };
    switch (utf8.size()) {
        case 1:
            return byte(0);
        case 2:
            return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        default:
            return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    }
}

constexpr std::array<char32_t, 256> code_points = [] {
    std::array<char32_t, 256> result{};
    for (size_t i = 0; i < glyphs.size(); ++i) result[i] = decode(glyphs[i]);
    return result;
}();

// Sorted by code point for the reverse lookup. Code 0 is left out so that a
// space always gives 32.
using ReverseEntry = std::pair<char32_t, uint8_t>;
constexpr std::array<ReverseEntry, 255> reverse = [] {
    std::array<ReverseEntry, 255> result{};
    for (size_t i = 1; i < 256; ++i) result[i - 1] = {code_points[i], static_cast<uint8_t>(i)};
    std::sort(result.begin(), result.end());
    return result;
}();

static_assert(std::adjacent_find(reverse.begin(), reverse.end(),
                                 [](const ReverseEntry& a, const ReverseEntry& b) {
                                     return a.first == b.first;
                                 }) == reverse.end(),
              "every glyph stands for one byte");

}  // namespace

std::string_view cp437_glyph(uint8_t byte) { return glyphs[byte]; }

char32_t cp437_code_point(uint8_t byte) { return code_points[byte]; }

std::optional<uint8_t> cp437_from_code_point(char32_t code_point) {
    auto it = std::lower_bound(reverse.begin(), reverse.end(), ReverseEntry{code_point, 0});
    if (it == reverse.end() || it->first != code_point) return std::nullopt;
    return it->second;
}

namespace {

bool is_control_byte(char byte) {
    auto code = static_cast<unsigned char>(byte);
    return code < 32 || code == 127;
}

}  // namespace

std::string cp437_transliteration(char32_t code_point) {
    if (code_point < 0xA0) return {};
    // The C locale knows other alphabets and symbols, C.UTF-8 the letters
    // with accents; together they are the nearest glibc gives whatever the
    // user's own locale.
    std::string result = Transliteration("C", "CP437").form(code_point);
    if (result.empty()) result = Transliteration("C.UTF-8", "CP437").form(code_point);
    std::erase_if(result, is_control_byte);
    return result;
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    for (char c : bytes) result += glyphs[static_cast<unsigned char>(c)];
    return result;
}

}  // namespace lura
