/*
 * Pushes enough records to open a third block and reads back the elements on either side of each
 * block boundary. The same array is then released and pushed to again, which must put the new
 * record at index 0.
 */
#include "base/chunked_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vestigo {
namespace {

struct Record {
    std::uint32_t a;
    std::uint64_t b;
    std::uint8_t c;
};

// Values pushed across several blocks read back in place, and a released array starts over.
TEST(ChunkedArray, HoldsValuesAcrossBlocksAndStartsOverAfterRelease) {
    using Array = ChunkedArray<Record>;
    // Two full blocks plus three elements leave the third block partly filled.
    const std::size_t count = 2 * Array::PER_BLOCK + 3;
    Array values;
    EXPECT_TRUE(values.empty());
    for (std::size_t i = 0; i < count; ++i) {
        // With a 64-bit std::size_t the product outgrows 32 bits from i = 2 (5308871522), so b is
        // tested at its full width.
        values.push_back(Record{static_cast<std::uint32_t>(i), i * 2654435761u, static_cast<std::uint8_t>(i)});
    }
    ASSERT_EQ(values.size(), count);
    for (const std::size_t i : {std::size_t{0}, Array::PER_BLOCK - 1, Array::PER_BLOCK, 2 * Array::PER_BLOCK, count - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i].a, i);
        EXPECT_EQ(values[i].b, i * 2654435761u);
        EXPECT_EQ(values[i].c, static_cast<std::uint8_t>(i));
    }

    values.release();
    EXPECT_TRUE(values.empty());
    values.push_back(Record{9, 9, 9});
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].a, 9u);
}

}  // namespace
}  // namespace vestigo
