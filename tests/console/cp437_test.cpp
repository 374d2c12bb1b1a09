/*
 * Holds the code page 437 conversions to literal expectations and to a UTF-8 decoder written here,
 * so that the table is not judged by its own encoder. A byte goes through cp437_glyph to UTF-8 and
 * through decode_utf8 to a code point, which must equal what cp437_code_point gives for that byte.
 * That code point then goes back through cp437_from_code_point and must return the same byte.
 * Whole strings and the replacements for characters outside the page are checked on their own. The
 * tests share only constant tables, so their order does not matter.
 */
#include "console/text/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace lura {
namespace {

// An independent UTF-8 decoder: the code points of a text, nullopt when it
// is not well-formed.
std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string result;
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length. Continuation bytes (0x80 to 0xBF) and
        // 0xF8 upward match no pattern and give 0.
        int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
        // Length 0 must stop here, or i would never advance. The bound keeps the loop below from
        // reading past a sequence cut off at the end.
        if (length == 0 || i + length > text.size()) return std::nullopt;
        // For "é", bytes C3 A9: 0xC3 & (0x7F >> 2) is 3, and 3 << 6 | 0x29 is 0xE9. A single byte
        // is taken unmasked, since 0x7F >> 1 would drop bit 6 and turn 'A' into 1.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = c << 6 | (next & 0x3F);
        }
        result += c;
        i += length;
    }
    return result;
}

struct GlyphCase {
    uint8_t byte;
    const char* glyph;
};

// Landmarks of the PC character chart, from every region of it.
constexpr GlyphCase glyph_cases[] = {
    {0x00, " "},  {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x08, "◘"}, {0x09, "○"},
    {0x0A, "◙"},  {0x0D, "♪"}, {0x0F, "☼"}, {0x10, "►"}, {0x13, "‼"}, {0x14, "¶"}, {0x15, "§"},
    {0x1A, "→"},  {0x1B, "←"}, {0x1C, "∟"}, {0x1F, "▼"}, {0x20, " "}, {0x30, "0"}, {0x41, "A"},
    {0x5C, "\\"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x81, "ü"}, {0x82, "é"}, {0x8F, "Å"},
    {0x90, "É"},  {0x9B, "¢"}, {0x9C, "£"}, {0x9E, "₧"}, {0x9F, "ƒ"}, {0xA0, "á"}, {0xA8, "¿"},
    {0xA9, "⌐"},  {0xAF, "»"}, {0xB0, "░"}, {0xB2, "▓"}, {0xB3, "│"}, {0xBA, "║"}, {0xBB, "╗"},
    {0xBF, "┐"},  {0xC0, "└"}, {0xC4, "─"}, {0xC5, "┼"}, {0xC9, "╔"}, {0xCD, "═"}, {0xCE, "╬"},
    {0xD9, "┘"},  {0xDA, "┌"}, {0xDB, "█"}, {0xDF, "▀"}, {0xE0, "α"}, {0xE1, "ß"}, {0xE3, "π"},
    {0xE6, "µ"},  {0xEA, "Ω"}, {0xEC, "∞"}, {0xEF, "∩"}, {0xF0, "≡"}, {0xF1, "±"}, {0xF8, "°"},
    {0xF9, "∙"},  {0xFA, "·"}, {0xFB, "√"}, {0xFC, "ⁿ"}, {0xFD, "²"}, {0xFE, "■"}, {0xFF, "\u00A0"},
};

TEST(Cp437Test, LandmarkGlyphs) {
    for (const auto& c : glyph_cases) {
        EXPECT_EQ(cp437_glyph(c.byte), c.glyph) << "byte " << int(c.byte);
    }
}

TEST(Cp437Test, AsciiIsItself) {
    // 0x7F is left out because its glyph is the house, not a control code.
    for (int byte = 0x20; byte < 0x7F; ++byte) {
        EXPECT_EQ(cp437_glyph(static_cast<uint8_t>(byte)), std::string(1, static_cast<char>(byte)));
    }
}

// A control character sent to the terminal would act instead of showing.
TEST(Cp437Test, EveryGlyphIsOnePrintableCodePoint) {
    // The counter is an int, as a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        auto b = static_cast<uint8_t>(byte);
        auto decoded = decode_utf8(cp437_glyph(b));
        ASSERT_TRUE(decoded) << "byte " << byte;
        // Fatal, because the next line reads the first code point.
        ASSERT_EQ(decoded->size(), 1u) << "byte " << byte;
        char32_t c = (*decoded)[0];
        EXPECT_EQ(cp437_code_point(b), c) << "byte " << byte;
        EXPECT_GE(c, U' ') << "byte " << byte;
        // Rules out DEL and the controls 0x80 to 0x9F. U+00A0, the glyph of 0xFF, lies just above
        // and passes.
        EXPECT_FALSE(c >= 0x7F && c <= 0x9F) << "byte " << byte;
    }
}

TEST(Cp437Test, BoxDrawingAndBlocksLieInTheirUnicodeBlocks) {
    for (int byte = 0xB0; byte <= 0xDF; ++byte) {
        char32_t c = cp437_code_point(static_cast<uint8_t>(byte));
        EXPECT_TRUE(c >= 0x2500 && c <= 0x259F) << "byte " << byte;
    }
}

TEST(Cp437Test, GlyphsAreDistinctAndRoundTrip) {
    std::set<char32_t> seen;
    // Starts at 1 because byte 0 shows as a space, like 0x20: it would count as a duplicate, and a
    // space converts back to 0x20.
    for (int byte = 1; byte < 256; ++byte) {
        auto b = static_cast<uint8_t>(byte);
        EXPECT_TRUE(seen.insert(cp437_code_point(b)).second) << "byte " << byte;
        EXPECT_EQ(cp437_from_code_point(cp437_code_point(b)), b) << "byte " << byte;
    }
}

struct ReverseCase {
    char32_t code_point;
    std::optional<uint8_t> byte;
};

// The match must be exact: 'ø' has no byte here, though cp437_transliteration turns it into "o".
// U+0000 has none either, as byte 0 stands for a space, and U+0085 shows that a code point is not
// simply taken over as a byte of the same value.
constexpr ReverseCase reverse_cases[] = {
    {U'A', 0x41},
    {U' ', 0x20},
    {U'é', 0x82},
    {U'ü', 0x81},
    {U'£', 0x9C},
    {U'Ñ', 0xA5},
    {U'ß', 0xE1},
    {U'½', 0xAB},
    {U'\u00A0', 0xFF},
    {U'☺', 0x01},
    {U'⌂', 0x7F},
    {U'═', 0xCD},
    {U'€', std::nullopt},
    {U'ø', std::nullopt},
    {U'Ø', std::nullopt},
    {U'õ', std::nullopt},
    {U'\u0000', std::nullopt},
    {U'\u0085', std::nullopt},
    {U'\U0001F600', std::nullopt},
};

TEST(Cp437Test, FromCodePoint) {
    for (const auto& c : reverse_cases) {
        EXPECT_EQ(cp437_from_code_point(c.code_point), c.byte)
            << "U+" << std::hex << uint32_t(c.code_point);
    }
}

TEST(Cp437Test, TextToUtf8) {
    // The length 9 is needed because the text holds a NUL; without it the string would end there
    // and lose the last two characters.
    EXPECT_EQ(cp437_to_utf8(std::string("\x01 A\x82\xC9\xCD\xBB\0x", 9)), "☺ Aé╔═╗ x");
    EXPECT_EQ(cp437_to_utf8(""), "");
}

// What glibc's iconv gives for characters the code page lacks, whatever the
// locale the test runs in.
TEST(Cp437Test, Transliteration) {
    struct Case {
        char32_t character;
        std::string bytes;
    };
    // One character may become several bytes, as '€' becomes "EUR". The values given as numbers
    // are controls, a lone surrogate and a character beyond 16 bits; 0x9F is also a valid byte of
    // the page, so an empty result shows that it is not passed through.
    const Case cases[] = {
        {U'Ł', "L"},
        {U'ł', "l"},
        {U'ą', "a"},
        {U'ż', "z"},
        {U'ř', "r"},
        {U'Š', "S"},
        {U'ý', "y"},
        {U'ů', "u"},
        {U'ő', "o"},
        {U'ø', "o"},
        {U'Λ', "L"},
        {U'η', "i"},
        {U'€', "EUR"},
        {U'Œ', "OE"},
        {U'—', "--"},
        {U'…', "..."},
        {U'“', "\""},
        {U'Ж', "ZH"},
        // Nothing where glibc knows no nearer form, and never a control code.
        {U'中', ""},
        {0x1F600, ""},
        {0x85, ""},
        {0x9F, ""},
        {U'\n', ""},
        {0xD800, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437_transliteration(c.character), c.bytes)
            << "U+" << std::hex << uint32_t(c.character);
    }
}

}  // namespace
}  // namespace lura
