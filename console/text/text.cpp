/*
 * Cuts, pads, searches and builds byte texts, writes 16-bit integers as two bytes, and reads
 * numbers from text. Positions count from 1, and 0 stands for not found. The functions that check
 * their arguments share one test that raises a run-time error, whereas the number reader gives 0
 * for text without a number.
 */
#include "console/text/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "console/text/runtime_error.h"

namespace lura {

namespace {

void require(bool condition) {
    if (!condition) raise_error(ErrorCode::illegal_function_call);
}

}  // namespace

Text left_part(const Text& text, int n) {
    require(n >= 0);
    return text.substr(0, static_cast<size_t>(n));
}

Text middle_part(const Text& text, int start, int length) {
    require(start >= 1 && length >= 0);
    size_t from = static_cast<size_t>(start - 1);
    // substr throws for a start past the end, so such a start gives an empty text here: start 5 in
    // "ABC" makes from 4.
    if (from >= text.size()) return {};
    return text.substr(from, static_cast<size_t>(length));
}

Text trim_right(const Text& text) {
    size_t end = text.find_last_not_of(' ');
    return end == Text::npos ? Text{} : text.substr(0, end + 1);
}

Text upper_case(const Text& text) {
    Text result = text;
    for (char& c : result) {
        // Compared by range and not by locale: bytes from 128 up, the accented letters among them,
        // stay as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

Text spaces(int n) {
    require(n >= 0);
    return Text(static_cast<size_t>(n), ' ');
}

Text character(int code) {
    require(code >= 0 && code <= 255);
    return Text(1, static_cast<char>(code));
}

int character_code(const Text& text) {
    require(!text.empty());
    return static_cast<unsigned char>(text[0]);
}

int find(const Text& text, const Text& part) {
    // An empty part is found at position 1, except in an empty text, which has no position 1.
    if (part.empty()) return text.empty() ? 0 : 1;
    size_t at = text.find(part);
    return at == Text::npos ? 0 : static_cast<int>(at) + 1;
}

Text fixed_text(const Text& text, int width) {
    Text result;
    append_fixed_text(result, text, width);
    return result;
}

void append_fixed_text(Text& image, std::string_view text, int width) {
    // The width must be 0 or more, since the cast turns a negative one into a huge count. "AB" at
    // width 4 gives n = 2 and two spaces.
    size_t n = std::min(text.size(), static_cast<size_t>(width));
    image.append(text.data(), n);
    if (n < static_cast<size_t>(width)) image.append(static_cast<size_t>(width) - n, ' ');
}

Text encode_int16(int16_t value) {
    Text bytes(2, '\0');
    put_int16(bytes.data(), value);
    return bytes;
}

void put_int16(char* into, int16_t value) {
    auto bits = static_cast<uint16_t>(value);
    // Low byte first, the order decode_int16 expects: 258 becomes the bytes 2 and 1.
    into[0] = static_cast<char>(bits & 0xFF);
    into[1] = static_cast<char>(bits >> 8);
}

namespace {

// Moves i past the digits it takes and sets any when there is at least one. It never clears any,
// so one flag can cover several parts of a number.
double read_digits(const Text& text, size_t& i, int base, bool& any) {
    double value = 0;
    while (i < text.size()) {
        int c = std::toupper(static_cast<unsigned char>(text[i]));
        // 99 is above every base used here, so any other character ends the number.
        int digit = std::isdigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
        if (digit >= base) break;
        value = value * base + digit;
        any = true;
        ++i;
    }
    return value;
}

}  // namespace

double number_value(const Text& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    bool any = false;
    // &H1F gives 31 and &O17 gives 15. An & before another letter falls through to the decimal
    // reading, finds no digit and gives 0.
    if (i + 1 < text.size() && text[i] == '&') {
        char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        if (kind == 'H' || kind == 'O') {
            i += 2;
            double value = read_digits(text, i, kind == 'H' ? 16 : 8, any);
            return any ? value : 0;
        }
    }
    double sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') sign = -1;
        ++i;
    }
    double value = read_digits(text, i, 10, any);
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value += (text[i] - '0') * scale;
            scale /= 10;
            any = true;
            ++i;
        }
    }
    // The flag covers the digits on both sides of the point, so ".5" and "5." are numbers and "."
    // alone is 0.
    if (!any) return 0;
    if (i < text.size() && (std::toupper(static_cast<unsigned char>(text[i])) == 'E' ||
                            std::toupper(static_cast<unsigned char>(text[i])) == 'D')) {
        size_t j = i + 1;
        double exponent_sign = 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            if (text[j] == '-') exponent_sign = -1;
            ++j;
        }
        bool exponent_digits = false;
        double exponent = read_digits(text, j, 10, exponent_digits);
        // An exponent without digits is ignored: "12E" stays 12, while "1.5D2" gives 150.
        if (exponent_digits) value *= std::pow(10.0, exponent_sign * exponent);
    }
    return sign * value;
}

namespace {

double round_half_even(double number) {
    double floor = std::floor(number);
    double fraction = number - floor;
    if (fraction > 0.5) return floor + 1;
    if (fraction < 0.5) return floor;
    // A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, whose floor is -3,
    // gives -2.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace

int16_t nearest_integer(double number) {
    double rounded = round_half_even(number);
    // The range is tested after rounding, so 32767.4 passes and 32767.5 overflows. The negated
    // form also catches NaN, for which both comparisons are false.
    if (!(rounded >= -32768 && rounded <= 32767)) raise_error(ErrorCode::overflow);
    return static_cast<int16_t>(rounded);
}

}  // namespace lura
