/*
 * Decides whether a path can be printed as it stands and, if not, rewrites it in shell quoting.
 * Both public functions first walk the text with the same UTF-8 check, and one unprintable byte
 * sends the whole path to the escaping routine. They differ for printable text: one returns it
 * untouched, the other quotes it unless it consists of a small set of plain characters.
 */
#include "console/text/quoting.h"

namespace lura {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the printable UTF-8 character at `at`, or 0 when the byte
// there is a control byte or starts no valid character.
size_t printable_length(std::string_view text, size_t at) {
    // A read past the end gives 0, which is no continuation byte, so a character cut off by the
    // end of the text is refused below.
    auto byte = [&](size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    };
    unsigned char lead = byte(0);
    if (lead < 0x20 || lead == 0x7F) return 0;
    if (lead < 0x80) return 1;
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms.
    if (lead < 0xC2 || lead > 0xF4) return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(i))) return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    unsigned char second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0;
    }
    // The C1 controls U+0080 to U+009F: U+009B starts a sequence in many
    // terminals, as the byte 0x9B does.
    if (lead == 0xC2 && second < 0xA0) return 0;
    return length;
}

bool is_printable(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        size_t length = printable_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Inside single quotes only the quote itself is special, so each one closes the quotes, adds an
// escaped quote and opens them again: it's becomes 'it'\''s'.
std::string single_quoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string escaped(unsigned char byte) {
    switch (byte) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            // Three octal digits, the most such an escape takes: 0x9B gives \233.
            return {'\\', static_cast<char>('0' + (byte >> 6)),
                    static_cast<char>('0' + ((byte >> 3) & 7)),
                    static_cast<char>('0' + (byte & 7))};
    }
}

std::string escaped_form(std::string_view path) {
    std::string quoted;
    size_t at = 0;
    while (at < path.size()) {
        size_t start = at;
        while (at < path.size() && printable_length(path, at) > 0) at += printable_length(path, at);
        if (at > start) quoted += single_quoted(path.substr(start, at - start));
        if (at == path.size()) break;
        quoted += "$'";
        while (at < path.size() && printable_length(path, at) == 0) {
            quoted += escaped(static_cast<unsigned char>(path[at]));
            // Only one byte is passed over, since the byte after an invalid one may begin a valid
            // character.
            ++at;
        }
        quoted += "'";
    }
    return quoted;
}

}  // namespace

std::string quoted_path(std::string_view path) {
    return is_printable(path) ? std::string(path) : escaped_form(path);
}

std::string shell_word(std::string_view path) {
    if (!is_printable(path)) return escaped_form(path);
    // An empty path goes on to the quotes and gives '', because without them the word would vanish
    // from the command line.
    if (!path.empty() &&
        path.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./-+:,=") ==
            std::string_view::npos) {
        return std::string(path);
    }
    return single_quoted(path);
}

}  // namespace lura
