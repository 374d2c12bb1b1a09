#include "formats/backup_record.h"

#include <gtest/gtest.h>

namespace lura {
namespace {

// The published FNV-1a test vectors: a record written by an older run must
// still verify.
TEST(Checksum, IsFnv1aOf64Bits) {
    EXPECT_EQ(checksum(""), "cbf29ce484222325");
    EXPECT_EQ(checksum("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(checksum("foobar"), "85944171f73967e8");
}

TEST(Checksum, OfManyTextsIsEachOnesOwn) {
    Text long_text;
    for (int i = 0; i < 100000; ++i) long_text += static_cast<char>(i * 7 + i / 256);
    Text other = long_text.substr(3, 70001);
    other[5] = '\xff';
    std::vector<std::vector<Text>> cases = {
        {},
        {"foobar"},
        {long_text, "a"},
        {"", long_text, other},
        {"same", "same", "", "a", other, long_text, Text(3, '\0')},
    };
    for (const std::vector<Text>& texts : cases) {
        std::vector<const Text*> pointers;
        std::vector<std::string> expected;
        for (const Text& text : texts) {
            pointers.push_back(&text);
            expected.push_back(checksum(text));
        }
        EXPECT_EQ(checksums(pointers), expected) << texts.size() << " texts";
    }
}

}  // namespace
}  // namespace lura
