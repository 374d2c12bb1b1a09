// The key decoder on any input: the bytes as a stream of what ncurses
// delivers (characters, key codes and the ends of bursts of input).
//
// Byte 0xFF and the next byte: the key code 0400 plus it. 0xFE: the burst
// ends. 0xFD and the next three bytes: a character of that code point. Any
// other byte: the character of that code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/screen/key_map.h"
#include "fuzz/fuzz_checks.h"

namespace lura::fuzz {
namespace {

bool is_nothing(const Key& key) { return key.code == 0 && key.scan == 0; }

// The most keys the input may give on its own.
size_t feed(KeyDecoder& decoder, TerminalInput input, std::vector<Key>& keys) {
    bool ground = !decoder.escape_pending();
    size_t before = keys.size();
    decoder.feed(input, keys);
    size_t added = keys.size() - before;
    bool character = input.kind == TerminalInput::Kind::character;
    size_t own = character ? std::max<size_t>(keys_for_character(input.value).size(), 1) : 1;
    require(added <= 1 + own,
            "one input gives at most a pending Esc and its own keys (one, or one per byte of its "
            "transliteration)");
    if (ground && character && input.value >= 0x20 && input.value < 0x7F) {
        require(added == 1 && keys.back() == Key::ordinary(static_cast<uint8_t>(input.value)),
                "a printable character outside a sequence is its own key at once");
    }
    if (ground && !character) {
        auto expected = key_for_key_code(input.value);
        require(added == (expected ? 1u : 0u) && (!expected || keys.back() == *expected),
                "a key code outside a sequence is its PC key or nothing");
    }
    return own;
}

}  // namespace
}  // namespace lura::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lura;
    using namespace lura::fuzz;
    KeyDecoder decoder;
    std::vector<Key> keys;
    size_t most_keys = 0;
    for (size_t at = 0; at < size; ++at) {
        uint8_t byte = data[at];
        if (byte == 0xFE) {
            decoder.end_of_input(keys);
            require(!decoder.escape_pending(), "nothing is pending once a burst ends");
            continue;
        }
        if (byte == 0xFF && at + 1 < size) {
            most_keys += feed(decoder, TerminalInput::key_code(0400 + data[++at]), keys);
        } else if (byte == 0xFD && at + 3 < size) {
            char32_t c = (data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3]) % 0x110000;
            at += 3;
            most_keys += feed(decoder, TerminalInput::character(c), keys);
        } else {
            most_keys += feed(decoder, TerminalInput::character(byte), keys);
        }
    }
    decoder.end_of_input(keys);
    require(!decoder.escape_pending(), "nothing is pending once the input ends");
    require(keys.size() <= most_keys, "no more keys than the inputs give on their own");
    for (const Key& key : keys) require(!is_nothing(key), "every key is a key");
    return 0;
}
