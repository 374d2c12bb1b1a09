#include "lura-data/plain_text.h"

#include "console/text/transliteration.h"

namespace lura {

namespace {

// The code point at the start of the UTF-8 text and its length in bytes; a
// byte that starts no character stands for itself.
std::pair<char32_t, size_t> next_code_point(std::string_view text) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(0);
    size_t length = first < 0x80         ? 1
                    : (first >> 5) == 6  ? 2
                    : (first >> 4) == 14 ? 3
                    : (first >> 3) == 30 ? 4
                                         : 1;
    if (length > text.size()) length = 1;
    char32_t code_point = length == 1 ? first : first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {first, 1};
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    return {code_point, length};
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string plain_form(std::string_view utf8) {
    // The letters with accents are glibc's to strip: C.UTF-8 has the tables
    // that take é to e, whatever the user's own locale.
    Transliteration transliteration("C.UTF-8", "ASCII");
    std::string plain;
    while (!utf8.empty()) {
        auto [code_point, length] = next_code_point(utf8);
        std::string ascii =
            code_point < 0x80 ? std::string(utf8.substr(0, 1)) : transliteration.form(code_point);
        if (ascii.empty()) ascii = utf8.substr(0, length);
        for (char c : ascii) plain += ascii_lower(c);
        utf8.remove_prefix(length);
    }
    return plain;
}

bool holds_plainly(std::string_view text, std::string_view part) {
    return plain_form(text).find(plain_form(part)) != std::string::npos;
}

}  // namespace lura
