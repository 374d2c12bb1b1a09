#include "formats/backup_record.h"

#include <gtest/gtest.h>

namespace lura {
namespace {

// The published test vectors: a record written by an earlier run, with
// FNV-1a, must still verify; a new one holds XXH3.
TEST(Checksum, IsXxh3OrTheFnv1aOfAnEarlierRecord) {
    const struct {
        const char* bytes;
        ChecksumKind kind;
        const char* sum;
    } cases[] = {
        {"", ChecksumKind::fnv1a, "cbf29ce484222325"},
        {"a", ChecksumKind::fnv1a, "af63dc4c8601ec8c"},
        {"foobar", ChecksumKind::fnv1a, "85944171f73967e8"},
        {"", ChecksumKind::xxh3, "xxh3:2d06800538d394c2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        EXPECT_EQ(checksum(c.bytes, c.kind), c.sum);
        EXPECT_EQ(checksum_kind(c.sum), c.kind);
        EXPECT_EQ(checksum_like(c.sum, c.bytes), c.sum);
    }
    EXPECT_EQ(checksum("foobar"), checksum("foobar", ChecksumKind::xxh3));
}

}  // namespace
}  // namespace lura
