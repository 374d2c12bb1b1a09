// The text and number functions and the integer field encoding, with the
// edge rules that record handling rests on.
#include "console/text/text.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/text/runtime_error.h"
#include "tests/support/raised_error.h"

namespace lura {
namespace {

using test::raised_error;

// Positions count from 1, so middle 2, 3 of HELLO takes E, L and L. A length or start past the end
// gives a shorter or empty result, not an error. Each row holds a callable so that the call runs
// under its own trace name.
TEST(TextParts, LeftAndMiddle) {
    struct Case {
        const char* name;
        std::function<Text()> part;
        Text expected;
    };
    // The zero byte row passes explicit lengths, because a plain literal would end at its first
    // zero byte.
    const Case cases[] = {
        {"left 2", [] { return left_part("HELLO", 2); }, "HE"},
        {"left beyond the length", [] { return left_part("HELLO", 9); }, "HELLO"},
        {"left 0", [] { return left_part("HELLO", 0); }, ""},
        {"middle 2, 3", [] { return middle_part("HELLO", 2, 3); }, "ELL"},
        {"middle running past the end", [] { return middle_part("HELLO", 4, 10); }, "LO"},
        {"middle starting beyond the end", [] { return middle_part("HELLO", 6, 1); }, ""},
        {"middle of length 0", [] { return middle_part("HELLO", 1, 0); }, ""},
        {"zero bytes are characters", [] { return left_part(Text("A\0B", 3), 2); }, Text("A\0", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.part(), c.expected);
    }
}

// Too large a length is cut, but a negative length, a start of 0, a code outside 0 to 255 or too
// few bytes to decode must raise an error.
TEST(TextParts, ArgumentsOutOfRange) {
    const std::function<void()> cases[] = {
        [] { left_part("A", -1); }, [] { middle_part("A", 0, 1); }, [] { middle_part("A", 1, -1); },
        [] { spaces(-1); },         [] { character(256); },         [] { character(-1); },
        [] { character_code(""); }, [] { decode_int16("A"); },      [] { decode_int16(""); },
    };
    // The rows have no names, so this index, counted from 0 in reading order, tells which one
    // failed.
    int i = 0;
    for (const auto& step : cases) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(raised_error(step), ErrorCode::illegal_function_call);
    }
}

TEST(TextFunctions, TrimUpperSpacesCharacters) {
    EXPECT_EQ(trim_right("AB  "), "AB");
    EXPECT_EQ(trim_right("   "), "");
    EXPECT_EQ(trim_right("  AB"), "  AB");
    EXPECT_EQ(trim_right("AB\t "), "AB\t");
    EXPECT_EQ(trim_right(Text("AB\0\0", 4)), Text("AB\0\0", 4));
    // The characters @, [ and { sit right beside the letter ranges in ASCII, so they catch a range
    // check that is off by one.
    EXPECT_EQ(upper_case("abc xyz{}@[ 123"), "ABC XYZ{}@[ 123");
    EXPECT_EQ(upper_case("\x82\x81"), "\x82\x81");  // é and ü stay as they are
    EXPECT_EQ(spaces(3), "   ");
    EXPECT_EQ(spaces(0), "");
    EXPECT_EQ(character(65), "A");
    EXPECT_EQ(character(0), Text(1, '\0'));
    // The byte must be read as unsigned; through a signed char it would come out as -1.
    EXPECT_EQ(character_code("\xff"), 255);
    EXPECT_EQ(character_code("AB"), 65);
}

TEST(TextFunctions, Find) {
    struct Case {
        Text text;
        Text part;
        int position;
    };
    // Position 0 means not found. An empty part is found at 1 in HELLO, yet gives 0 when the text
    // is empty too.
    const Case cases[] = {
        {"HELLO", "LL", 3}, {"HELLO", "X", 0}, {"HELLO", "", 1},       {"", "", 0},
        {"", "A", 0},       {"ABAB", "BA", 2}, {"HELLO", "HELLO!", 0}, {"HELLO", "O", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.part);
        EXPECT_EQ(find(c.text, c.part), c.position);
    }
}

TEST(TextFunctions, FixedTextPadsWithSpacesOrCuts) {
    EXPECT_EQ(fixed_text("NONE", 6), "NONE  ");
    EXPECT_EQ(fixed_text("ABCDEFGHIJ", 5), "ABCDE");
    EXPECT_EQ(fixed_text("", 2), "  ");
    EXPECT_EQ(fixed_text("AB", 0), "");
}

TEST(Int16Encoding, LowByteFirstTwosComplement) {
    struct Case {
        int16_t value;
        Text bytes;
    };
    // 256 is hex 0100, so its bytes are 0 then 1. 8224 is hex 2020, two spaces, so a field holding
    // only space padding decodes to 8224 and not to 0.
    const Case cases[] = {
        {0, Text("\0\0", 2)}, {1, Text("\1\0", 2)},        {-1, "\xff\xff"}, {256, Text("\0\1", 2)},
        {32767, "\xff\x7f"},  {-32768, Text("\0\x80", 2)}, {8224, "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(encode_int16(c.value), c.bytes);
        EXPECT_EQ(decode_int16(c.bytes), c.value);
    }
    EXPECT_EQ(decode_int16(Text("\1\0XYZ", 5)), 1);  // only the first two bytes count
}

TEST(NumberValue, ReadsAsFarAsTheNumberGoes) {
    struct Case {
        Text text;
        double value;
    };
    // Reading stops without an error at the first character that does not fit: 3-4 gives 3, 1E
    // drops its unfinished exponent, and &o8 gives 0 because 8 is no octal digit. D marks an
    // exponent as E does, and &H1F is 16 + 15 = 31.
    const Case cases[] = {
        {"12AB", 12},   {"", 0},    {"ABC", 0},  {"  42", 42},  {"\t\n 7", 7},
        {"-3.5", -3.5}, {"+2", 2},  {".5", 0.5}, {"1E3", 1000}, {"1.5D2", 150},
        {"2e-2", 0.02}, {"1E", 1},  {"3-4", 3},  {"&H1F", 31},  {"&hff", 255},
        {"&O17", 15},   {"&o8", 0}, {"&H", 0},   {"-", 0},      {"007", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(number_value(c.text), c.value);
    }
}

TEST(NearestInteger, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double number;
        int16_t value;
    };
    // The range applies after rounding: -32768.5 lies between -32769 and -32768, goes to the even
    // -32768 and so still fits.
    const Case cases[] = {
        {0.5, 0},  {1.5, 2},  {2.5, 2},   {3.5, 4},         {-2.5, -2},         {-0.5, 0},
        {0.49, 0}, {2.51, 3}, {-1.5, -2}, {32767.4, 32767}, {-32768.4, -32768}, {-32768.5, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(nearest_integer(c.number), c.value);
    }
}

TEST(NearestInteger, OutOfRangeIsOverflow) {
    // 32767.6 rounds to 32768 and -32768.6 to -32769, each just one step outside the 16-bit range.
    for (double number : {32767.6, 32768.0, -32768.6, 1e10}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(raised_error([&] { nearest_integer(number); }), ErrorCode::overflow);
    }
}

TEST(RuntimeErrors, CarryNumberAndText) {
    RuntimeError error(ErrorCode::path_file_access_error);
    EXPECT_EQ(error.number(), 75);
    // The text is a C string, so it is compared by content; a plain equality check would compare
    // pointers.
    EXPECT_STREQ(error.what(), "Path/File access error");
    EXPECT_STREQ(RuntimeError(ErrorCode::disk_full).what(), "Disk full");
    EXPECT_STREQ(RuntimeError(ErrorCode::field_overflow).what(), "FIELD overflow");
    EXPECT_EQ(RuntimeError(ErrorCode::bad_file_name_or_number).number(), 52);
}

}  // namespace
}  // namespace lura
