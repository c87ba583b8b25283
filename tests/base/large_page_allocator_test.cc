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

// Large blocks start on a huge-page boundary, whatever their size, and the whole rounded
// mapping is theirs to write.
TEST(LargePageAllocator, LargeBlocksAreAlignedForHugePages) {
    for (const std::size_t bytes : {LARGE_PAGE_BYTES, LARGE_PAGE_BYTES + 1, 5 * LARGE_PAGE_BYTES - 4096}) {
        SCOPED_TRACE(bytes);
        void* block = allocate_large_aware(bytes);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % LARGE_PAGE_BYTES, 0u);
        auto* bytes_at = static_cast<unsigned char*>(block);
        bytes_at[0] = 1;
        bytes_at[large_mapping_bytes(bytes) - 1] = 2;
        EXPECT_EQ(bytes_at[0] + bytes_at[large_mapping_bytes(bytes) - 1], 3);
        release_large_aware(block, bytes);
    }
}

}  // namespace
}  // namespace vestigo
