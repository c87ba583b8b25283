#include "base/large_page_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vestigo {
namespace {

// Arrays crossing the size where blocks move from the heap to mappings of their own, and
// back when they shrink, keep their contents.
TEST(LargePageAllocator, ArraysKeepTheirContentsAcrossTheSizeLimit) {
    using Array = std::vector<std::uint64_t, LargePageAllocator<std::uint64_t>>;
    const std::size_t past_limit = 3 * LARGE_PAGE_BYTES / sizeof(std::uint64_t);
    Array values;
    for (std::uint64_t i = 0; i < past_limit; ++i) values.push_back(i * 2654435761u);
    for (std::uint64_t i = 0; i < past_limit; i += 4099) ASSERT_EQ(values[i], i * 2654435761u);

    Array copy = values;  // a second mapped block
    values.resize(10);
    values.shrink_to_fit();  // back onto the heap
    EXPECT_EQ(values.back(), std::uint64_t{9} * 2654435761u);
    EXPECT_EQ(copy[past_limit - 1], (past_limit - 1) * 2654435761u);
    copy.swap(values);
    EXPECT_EQ(copy.size(), 10u);
    EXPECT_EQ(values.size(), past_limit);
    Array().swap(values);
    EXPECT_TRUE(values.empty());
}

}  // namespace
}  // namespace vestigo
