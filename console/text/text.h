// Texts are byte strings of the PC character set (code page 437), and the
// text and number functions that record handling and screens rely on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/text/runtime_error.h"

namespace lura {

using Text = std::string;

Text left_part(const Text& text, int n);
Text middle_part(const Text& text, int start, int length);
Text trim_right(const Text& text);
Text upper_case(const Text& text);
Text spaces(int n);
Text character(int code);
int character_code(const Text& text);
int find(const Text& text, const Text& part);

// Left-justified, padded with spaces or cut to exactly width bytes: the rule
// of set_field and of every fixed-length text.
Text fixed_text(const Text& text, int width);
// The same bytes added to the end of an image, which keeps its capacity.
void append_fixed_text(Text& image, std::string_view text, int width);

Text encode_int16(int16_t value);
// The same two bytes at `into`.
void put_int16(char* into, int16_t value);
// Inline: the scans of records and matrix cells call it for every one.
inline int16_t decode_int16(std::string_view bytes) {
    if (bytes.size() < 2) raise_error(ErrorCode::illegal_function_call);
    auto low = static_cast<unsigned char>(bytes[0]);
    auto high = static_cast<unsigned char>(bytes[1]);
    return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

double number_value(const Text& text);
int16_t nearest_integer(double number);

}  // namespace lura
