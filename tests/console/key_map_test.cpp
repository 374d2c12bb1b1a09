/*
 * Checks how terminal input turns into PC keys, first for lone ncurses key codes, characters and
 * Alt characters, then for whole bursts run through a KeyDecoder. The decoder tests feed the
 * inputs of a burst in order and then call end_of_input, which settles an Escape still waiting for
 * what follows it. Expected and actual keys are mostly compared as the text that describe makes of
 * them. The last tests take decoded keys further, into code page 437 bytes and into a Console that
 * reads them from a HeadlessConsole.
 */
#include "console/screen/key_map.h"

#include <gtest/gtest.h>

// curses.h reads this macro to decide whether it declares its wide-character interface, so the
// definition has to come before the include.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/text/cp437.h"
#include "tests/support/headless_console.h"

namespace lura {
namespace {

// Keys as text, so that a failure shows them readably.
std::string describe(const std::optional<Key>& key) {
    // No key gives a word without brackets, so it can't be mistaken for a key, and a wrongly
    // missing key fails the same string comparison as a wrong one.
    if (!key) return "none";
    // The mark belongs to the compared text: [69.0] and [69.0 transliterated] differ although code
    // and scan agree.
    return "[" + std::to_string(key->code) + "." + std::to_string(key->scan) +
           (key->transliterated ? " transliterated]" : "]");
}

// An empty list gives an empty string, not the word for a missing key.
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

// The function key rows test the ends of runs: 13 to 22 are expected to give 84 to 93, 25 to 34
// give 94 to 103, and 49 to 58 give 104 to 113. The numbers just past the first two runs, 23 and
// 35, give none, so an offset wrong by one shows. F11 and F12 don't continue the run that ends
// with 68 at F10 but have 133 and 134.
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

// Letters outside ASCII are expected as their code page 437 byte, not their code point: U+00C7
// gives 128. Return and line feed both give 13, and 0x7F and 0x08 both give 8. The glyphs ☺ and ⌂
// stand at bytes 1 and 127 of the code page; passed on as those bytes they would act as control
// codes, so they must give nothing.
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

// The scan codes of Alt+A to Alt+Z, and of the Alt keys of the top row, on
// the PC keyboard.
TEST(KeyMapTest, AltKeys) {
    // Indexed by letter, but the codes run along the keyboard rows: 16 to 25 from Q to P, 30 to 38
    // from A to L, 44 to 50 from Z to M. So m, at index 12, has 50.
    const uint8_t scans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(describe(alt_key_for_character(U'a' + i)), describe(ext(scans[i])))
            << char('a' + i);
        EXPECT_EQ(describe(alt_key_for_character(U'A' + i)), describe(ext(scans[i])))
            << char('A' + i);
    }
    // The string has the order of the keys, where 0 comes after 9. It is therefore the tenth and
    // expected as 129, and the equals sign, the twelfth, as 131.
    const std::u32string top_row = U"1234567890-=";
    for (size_t i = 0; i < top_row.size(); ++i) {
        EXPECT_EQ(describe(alt_key_for_character(top_row[i])), describe(ext(120 + i)))
            << char(top_row[i]);
    }
    // Unlike capital letters, the shifted characters of the top row are not traced back to their
    // key: 1 has an Alt key, the exclamation mark has none.
    for (char32_t c : {U'!', U'_', U'+', U' ', U'[', U'@', U'`', U'{', U'é', U'\x1b', U'\r'}) {
        EXPECT_EQ(describe(alt_key_for_character(c)), "none") << uint32_t(c);
    }
}

TerminalInput ch(char32_t c) { return TerminalInput::character(c); }
// Key codes and characters overlap as numbers, so an input carries its kind; a bare number could
// not tell an arrow key from a letter.
TerminalInput code(int key_code) { return TerminalInput::key_code(key_code); }

struct DecoderCase {
    const char* name;
    // Bursts of input, each ended by a pause with nothing more waiting.
    std::vector<std::vector<TerminalInput>> bursts;
    std::vector<Key> keys;
};

// An Escape is held until the next input tells what it was. A letter makes it an Alt key, [ or O
// may begin a sequence, a second Escape or a key code releases it as a key, and the end of the
// burst settles the rest. In "home after an escape" the inputs 27 27 [ 1 ~ give 27 for the first
// Escape, and the second begins the sequence that becomes Home, 71. O is also a letter: alone
// before the pause it is Alt+O, 24, while [ alone is nothing.
TEST(KeyMapTest, Decoder) {
    const DecoderCase cases[] = {
        {"lone escape", {{ch(27)}}, {ord(27)}},
        {"alt q", {{ch(27), ch('q')}}, {ext(16)}},
        {"alt with shift", {{ch(27), ch('M')}}, {ext(50)}},
        {"escape escape", {{ch(27), ch(27)}}, {ord(27), ord(27)}},
        {"escape then escape later", {{ch(27)}, {ch(27)}}, {ord(27), ord(27)}},
        {"alt 1", {{ch(27), ch('1')}}, {ext(120)}},
        {"alt 9", {{ch(27), ch('9')}}, {ext(128)}},
        {"alt 0", {{ch(27), ch('0')}}, {ext(129)}},
        {"alt minus", {{ch(27), ch('-')}}, {ext(130)}},
        {"alt equals", {{ch(27), ch('=')}}, {ext(131)}},
        {"escape and a key code", {{ch(27), code(KEY_UP)}}, {ord(27), ext(72)}},
        // Alt with a character that has no Alt key on the PC is no key.
        {"alt and an accented letter", {{ch(27), ch(U'é')}}, {}},
        {"alt and a character without a byte", {{ch(27), ch(U'€')}}, {}},
        {"alt and punctuation", {{ch(27), ch('!'), ch(27), ch(','), ch(27), ch(' ')}}, {}},
        {"alt and a control key", {{ch(27), ch('\r'), ch(27), ch(0x7F)}}, {}},
        {"alt o alone", {{ch(27), ch('O')}}, {ext(24)}},
        {"alt bracket alone", {{ch(27), ch('[')}}, {}},
        // Sequences the terminal description lacks, which ncurses passes on
        // as characters: complete ones are no key, and what follows counts.
        {"unknown csi", {{ch(27), ch('['), ch('9'), ch('9'), ch('~'), ch('x')}}, {ord('x')}},
        // Home and End as tmux and most terminals send them, whatever the
        // terminal's description says.
        {"vt220 home", {{ch(27), ch('['), ch('1'), ch('~')}}, {ext(71)}},
        {"vt220 end", {{ch(27), ch('['), ch('4'), ch('~')}}, {ext(79)}},
        {"csi home", {{ch(27), ch('['), ch('H')}}, {ext(71)}},
        {"csi end", {{ch(27), ch('['), ch('F')}}, {ext(79)}},
        {"ss3 home", {{ch(27), ch('O'), ch('H')}}, {ext(71)}},
        {"ss3 end", {{ch(27), ch('O'), ch('F')}}, {ext(79)}},
        {"home and end among keys",
         {{ch('a'), ch(27), ch('['), ch('H'), ch('b'), ch(27), ch('O'), ch('F'), ch('c')}},
         {ord('a'), ext(71), ord('b'), ext(79), ord('c')}},
        {"home after an escape", {{ch(27), ch(27), ch('['), ch('1'), ch('~')}}, {ord(27), ext(71)}},
        // Sequences that only begin like them.
        {"longer vt220 sequences",
         {{ch(27), ch('['), ch('1'), ch('1'), ch('~'), ch(27), ch('['), ch('4'), ch('4'), ch('~'),
           ch(27), ch('['), ch('1'), ch('1'), ch('1'), ch('1'), ch('~')}},
         {}},
        {"modified home and end",
         {{ch(27), ch('['), ch('1'), ch(';'), ch('5'), ch('H'), ch(27), ch('['), ch('1'), ch(';'),
           ch('2'), ch('F')}},
         {}},
        {"ss3 with a parameter before h", {{ch(27), ch('O'), ch('5'), ch('H')}}, {}},
        {"home cut by the end of the burst", {{ch(27), ch('['), ch('1')}, {ch('~')}}, {ord('~')}},
        {"bracketed paste marks",
         {{ch(27), ch('['), ch('2'), ch('0'), ch('0'), ch('~'), ch('a'), ch(27), ch('['), ch('2'),
           ch('0'), ch('1'), ch('~')}},
         {ord('a')}},
        {"csi with parameters and an intermediate",
         {{ch(27), ch('['), ch('?'), ch('1'), ch(';'), ch('2'), ch(' '), ch('q'), ch('y')}},
         {ord('y')}},
        {"modified cursor key", {{ch(27), ch('['), ch('1'), ch(';'), ch('5'), ch('A')}}, {}},
        {"focus in and out", {{ch(27), ch('['), ch('I'), ch(27), ch('['), ch('O')}}, {}},
        {"unknown ss3", {{ch(27), ch('O'), ch('z'), ch('b')}}, {ord('b')}},
        {"ss3 with a parameter", {{ch(27), ch('O'), ch('5'), ch('P')}}, {}},
        {"escape before a sequence", {{ch(27), ch(27), ch('['), ch('9'), ch('~')}}, {ord(27)}},
        {"sequence then alt", {{ch(27), ch('['), ch('Z'), ch(27), ch('q')}}, {ext(16)}},
        // A character that cannot be part of a sequence ends it and counts.
        {"csi cut by a return", {{ch(27), ch('['), ch('1'), ch('\r')}}, {ord(13)}},
        {"csi cut by a key code", {{ch(27), ch('['), ch('1'), code(KEY_F(1))}}, {ext(59)}},
        {"csi cut by an escape", {{ch(27), ch('['), ch(27), ch('m')}}, {ext(50)}},
        {"csi cut by a letter outside ascii", {{ch(27), ch('['), ch('2'), ch(U'é')}}, {ord(130)}},
        {"ss3 cut by the end of the burst", {{ch(27), ch('O'), ch('5')}, {ch('P')}}, {ord('P')}},
        {"csi cut by the end of the burst", {{ch(27), ch('['), ch('2')}, {ch('~')}}, {ord('~')}},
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
        {"characters without a byte or a transliteration dropped",
         {{ch(U'中'), ch(0x1F600), ch('x')}},
         {ord('x')}},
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
            // Without this call the two bursts of "letter after the burst is no alt" would run
            // together, and Escape and q would become Alt+Q, 16.
            decoder.end_of_input(keys);
        }
        EXPECT_EQ(describe(keys), describe(c.keys)) << c.name;
        // Checked apart from the keys: an Escape still held would leave no trace in them and would
        // change the meaning of the next burst.
        EXPECT_FALSE(decoder.escape_pending()) << c.name;
    }
}

TEST(KeyMapTest, EscapeWaitsForTheEndOfTheBurst) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    // The table above sees the keys after a burst has ended; here the state is looked at between
    // feed and end_of_input, where the Escape must be pending and not yet a key.
    decoder.feed(ch(27), keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.escape_pending());
    decoder.end_of_input(keys);
    EXPECT_EQ(describe(keys), "[27.0]");
}

// Names typed with letters the code page lacks: each as its nearest form,
// byte by byte; the letters the code page has are kept as they are.
TEST(KeyMapTest, TypedNamesOutsideTheCodePage) {
    struct Case {
        const char* language;
        std::u32string typed;
        std::string stored;  // as the code page's glyphs
    };
    // In Żółć the code page has ó but none of the other three letters, so the result is Zólc.
    const Case cases[] = {
        {"Polish", U"Łukasz", "Lukasz"},
        {"Polish", U"Małgorzata Wąsowska", "Malgorzata Wasowska"},
        {"Polish", U"Żółć", "Zólc"},
        {"Czech", U"Dvořák", "Dvorák"},
        {"Czech", U"Jiří Čermák", "Jirí Cermák"},
        {"Czech", U"Šťastný", "Stastny"},
        {"German", U"Jürgen Weiß", "Jürgen Weiß"},
        {"German", U"Müßig-Großmann", "Müßig-Großmann"},
        {"Greek", U"Ελένη", "Eleni"},
        // The Greek letters of the code page stay themselves.
        {"Greek", U"Σοφία", "Σoφiα"},
    };
    for (const auto& c : cases) {
        KeyDecoder decoder;
        std::vector<Key> keys;
        for (char32_t typed : c.typed) decoder.feed(ch(typed), keys);
        decoder.end_of_input(keys);
        std::string bytes;
        for (const Key& key : keys) {
            // Text keys have scan 0. An extended key here would put a byte into the name that
            // nobody typed.
            EXPECT_EQ(key.scan, 0) << c.language;
            bytes += static_cast<char>(key.code);
        }
        EXPECT_EQ(cp437_to_utf8(bytes), c.stored) << c.language;
    }
}

// Each byte of a transliteration is a key of its own, so each counts
// towards a field's limit like a typed one.
TEST(KeyMapTest, ATransliterationIsOneKeyPerByte) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.feed(ch(U'€'), keys);
    decoder.feed(ch(U'Œ'), keys);
    // Two characters become five keys: € gives E, U, R (69, 85, 82) and Œ gives O, E (79, 69).
    EXPECT_EQ(describe(keys),
              "[69.0 transliterated][85.0 transliterated][82.0 transliterated]"
              "[79.0 transliterated][69.0 transliterated]");
}

// What a character typed at a screen that takes one key gives it, with x
// typed next, and what typed text takes of it: a transliteration is typed
// text only.
TEST(KeyMapTest, ScreensThatTakeOneKeyTakeOnlyPcCharacters) {
    struct Case {
        char32_t typed;
        Text one_key;
        Text typed_text;
    };
    // For € the wait passes over the three marked keys and returns x, while the editor reads EUR.
    // 中 gives no key, so the wait finds x at once and the text stays empty.
    const Case cases[] = {
        {U'e', "e", "e"},       {U'E', "E", "E"},   {U'\r', "\r", "\r"}, {U'é', "\x82", "\x82"},
        {U'£', "\x9c", "\x9c"}, {U'€', "x", "EUR"}, {U'Ŷ', "x", "Y"},    {U'Ł', "x", "L"},
        {U'Œ', "x", "OE"},      {U'中', "x", ""},
    };
    for (const Case& c : cases) {
        KeyDecoder decoder;
        std::vector<Key> keys;
        decoder.feed(ch(c.typed), keys);
        decoder.end_of_input(keys);

        HeadlessConsole one_key_keys;
        for (Key key : keys) one_key_keys.key(key);
        // The x gives the wait something to return when it passes over the keys before it.
        one_key_keys.keys("x");
        Console one_key_screen(one_key_keys);
        EXPECT_EQ(one_key_screen.wait_for_any_key(), c.one_key)
            << "U+" << std::hex << uint32_t(c.typed);

        HeadlessConsole editor_keys;
        for (Key key : keys) editor_keys.key(key);
        Console editor(editor_keys);
        Text typed;
        // One read for each decoded key takes exactly what was queued, so no read meets an empty
        // queue.
        for (size_t i = 0; i < keys.size(); ++i) typed += editor.read_key_char();
        EXPECT_EQ(typed, c.typed_text) << "U+" << std::hex << uint32_t(c.typed);
    }
}

}  // namespace
}  // namespace lura
