#include "console/screen/key_map.h"

#include <gtest/gtest.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace lura {
namespace {

// Keys as text, so that a failure shows them readably.
std::string describe(const std::optional<Key>& key) {
    if (!key) return "none";
    return "[" + std::to_string(key->code) + "." + std::to_string(key->scan) + "]";
}

std::string describe(const std::vector<Key>& keys) {
    std::string result;
    for (const auto& key : keys) result += describe(key);
    return result;
}

Key ext(uint8_t scan) { return Key::extended(scan); }
Key ord(uint8_t code) { return Key::ordinary(code); }

struct KeyCodeCase {
    int key_code;
    std::optional<Key> key;
};

TEST(KeyMapTest, KeyCodes) {
    const KeyCodeCase cases[] = {
        {KEY_UP, ext(72)},
        {KEY_DOWN, ext(80)},
        {KEY_LEFT, ext(75)},
        {KEY_RIGHT, ext(77)},
        {KEY_HOME, ext(71)},
        {KEY_END, ext(79)},
        {KEY_PPAGE, ext(73)},
        {KEY_NPAGE, ext(81)},
        {KEY_IC, ext(82)},
        {KEY_DC, ext(83)},
        {KEY_F(1), ext(59)},
        {KEY_F(2), ext(60)},
        {KEY_F(5), ext(63)},
        {KEY_F(9), ext(67)},
        {KEY_F(10), ext(68)},
        {KEY_F(11), ext(133)},
        {KEY_F(12), ext(134)},
        {KEY_F(13), ext(84)},
        {KEY_F(22), ext(93)},
        {KEY_F(25), ext(94)},
        {KEY_F(34), ext(103)},
        {KEY_F(49), ext(104)},
        {KEY_F(58), ext(113)},
        {KEY_FIND, ext(71)},
        {KEY_SELECT, ext(79)},
        {KEY_A1, ext(71)},
        {KEY_C3, ext(81)},
        {KEY_B2, ext(76)},
        {KEY_BTAB, ext(15)},
        {KEY_BACKSPACE, ord(8)},
        {KEY_ENTER, ord(13)},
        // Keys the PC keyboard lacks, and modified function keys beyond F10.
        {KEY_RESIZE, std::nullopt},
        {KEY_MOUSE, std::nullopt},
        {KEY_F(0), std::nullopt},
        {KEY_F(23), std::nullopt},
        {KEY_F(35), std::nullopt},
        {KEY_F(61), std::nullopt},
        {KEY_PRINT, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(key_for_key_code(c.key_code)), describe(c.key))
            << "key code " << c.key_code;
    }
}

struct CharacterCase {
    char32_t character;
    std::optional<Key> key;
};

TEST(KeyMapTest, Characters) {
    const CharacterCase cases[] = {
        {U'a', ord('a')},
        {U'A', ord('A')},
        {U' ', ord(' ')},
        {U'~', ord('~')},
        {U'\r', ord(13)},
        {U'\n', ord(13)},
        {0x7F, ord(8)},
        {0x08, ord(8)},
        {U'\t', ord(9)},
        {0x03, ord(3)},
        {0x1A, ord(26)},
        {0x13, ord(19)},
        {0x11, ord(17)},
        {0x1B, ord(27)},
        {0x1C, ord(28)},
        {0x01, ord(1)},
        {0x00, ext(3)},
        {U'Ç', ord(128)},
        {U'ü', ord(129)},
        {U'é', ord(130)},
        {U'£', ord(156)},
        {U'ñ', ord(164)},
        {U'ß', ord(225)},
        {U'²', ord(253)},
        {0xA0, ord(255)},
        // Characters without a code page 437 byte, or whose byte is a
        // control code, are no keys.
        {U'€', std::nullopt},
        {U'ø', std::nullopt},
        {U'☺', std::nullopt},
        {U'⌂', std::nullopt},
        {0x85, std::nullopt},
        {0x1F600, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(key_for_character(c.character)), describe(c.key))
            << "U+" << std::hex << uint32_t(c.character);
    }
}

// The scan codes of Alt+A to Alt+Z on the PC keyboard.
TEST(KeyMapTest, AltLetters) {
    const uint8_t scans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(describe(alt_key_for_letter(U'a' + i)), describe(ext(scans[i]))) << char('a' + i);
        EXPECT_EQ(describe(alt_key_for_letter(U'A' + i)), describe(ext(scans[i]))) << char('A' + i);
    }
    for (char32_t c : {U'0', U'9', U' ', U'[', U'@', U'`', U'{', U'é', U'\x1b'}) {
        EXPECT_EQ(describe(alt_key_for_letter(c)), "none") << uint32_t(c);
    }
}

TerminalInput ch(char32_t c) { return TerminalInput::character(c); }
TerminalInput code(int key_code) { return TerminalInput::key_code(key_code); }

struct DecoderCase {
    const char* name;
    // Bursts of input, each ended by a pause with nothing more waiting.
    std::vector<std::vector<TerminalInput>> bursts;
    std::vector<Key> keys;
};

TEST(KeyMapTest, Decoder) {
    const DecoderCase cases[] = {
        {"lone escape", {{ch(27)}}, {ord(27)}},
        {"alt q", {{ch(27), ch('q')}}, {ext(16)}},
        {"alt with shift", {{ch(27), ch('M')}}, {ext(50)}},
        {"escape escape", {{ch(27), ch(27)}}, {ord(27), ord(27)}},
        {"escape then escape later", {{ch(27)}, {ch(27)}}, {ord(27), ord(27)}},
        {"escape digit", {{ch(27), ch('1')}}, {ord(27), ord('1')}},
        {"escape and a key code", {{ch(27), code(KEY_UP)}}, {ord(27), ext(72)}},
        {"escape and an accented letter", {{ch(27), ch(U'é')}}, {ord(27), ord(130)}},
        {"escape and a character without a key", {{ch(27), ch(U'€')}}, {ord(27)}},
        {"letter after the burst is no alt", {{ch(27)}, {ch('q')}}, {ord(27), ord('q')}},
        {"alt in the middle", {{ch('a'), ch(27), ch('b'), ch('c')}}, {ord('a'), ext(48), ord('c')}},
        {"alt twice", {{ch(27), ch('z'), ch(27), ch('p')}}, {ext(44), ext(25)}},
        {"enter as return", {{ch('\r')}}, {ord(13)}},
        {"enter as line feed", {{ch('\n')}}, {ord(13)}},
        {"enter as key code", {{code(KEY_ENTER)}}, {ord(13)}},
        {"backspace three ways",
         {{ch(0x7F), ch(0x08), code(KEY_BACKSPACE)}},
         {ord(8), ord(8), ord(8)}},
        {"function keys", {{code(KEY_F(1)), code(KEY_F(10))}}, {ext(59), ext(68)}},
        {"resize is no key", {{code(KEY_RESIZE)}}, {}},
        {"unknown characters dropped", {{ch(U'€'), ch('x')}}, {ord('x')}},
        {"control keys are keys",
         {{ch(3), ch(26), ch(19), ch(17)}},
         {ord(3), ord(26), ord(19), ord(17)}},
        {"nothing", {{}}, {}},
    };
    for (const auto& c : cases) {
        KeyDecoder decoder;
        std::vector<Key> keys;
        for (const auto& burst : c.bursts) {
            for (const auto& input : burst) decoder.feed(input, keys);
            decoder.end_of_input(keys);
        }
        EXPECT_EQ(describe(keys), describe(c.keys)) << c.name;
        EXPECT_FALSE(decoder.escape_pending()) << c.name;
    }
}

TEST(KeyMapTest, EscapeWaitsForTheEndOfTheBurst) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.feed(ch(27), keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.escape_pending());
    decoder.end_of_input(keys);
    EXPECT_EQ(describe(keys), "[27.0]");
}

}  // namespace
}  // namespace lura
