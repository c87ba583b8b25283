#include "base/text_equal.h"

#include <gtest/gtest.h>

#include <string>

namespace vestigo {
namespace {

TEST(TextEqual, EveryByteOfEveryLengthCounts) {
    // Lengths on both sides of each way of comparing (bytes, four-byte and eight-byte
    // words from both ends, memcmp), each compared with a copy in another buffer and with
    // copies that differ in one byte at every place.
    for (std::size_t size = 0; size <= 40; ++size) {
        std::string a;
        for (std::size_t i = 0; i < size; ++i) a += static_cast<char>('a' + i % 26);
        const std::string same = a;
        EXPECT_TRUE(text_equal(a, same)) << size;
        for (std::size_t at = 0; at < size; ++at) {
            std::string other = a;
            other[at] = static_cast<char>(other[at] ^ 0x80);
            EXPECT_FALSE(text_equal(a, other)) << size << " differing at " << at;
            EXPECT_FALSE(text_equal(other, a)) << size << " differing at " << at;
        }
        EXPECT_FALSE(text_equal(a, a + 'x')) << size;
        EXPECT_FALSE(text_equal(a + 'x', a)) << size;
    }
}

}  // namespace
}  // namespace vestigo
