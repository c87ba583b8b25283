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

// Every element reads zero after clear_to, whether the memory is a fresh heap block, a
// fresh mapping, or a block reused after it was written, smaller or at full size.
TEST(ZeroedArray, EveryElementReadsZeroAfterClearing) {
    const std::size_t mapped = 2 * LARGE_PAGE_BYTES / sizeof(std::uint64_t);
    ZeroedArray<std::uint64_t> values;
    EXPECT_TRUE(values.empty());
    for (const std::size_t size : {std::size_t{100}, std::size_t{60}, std::size_t{100}, mapped, mapped / 3, mapped, std::size_t{7}}) {
        SCOPED_TRACE(size);
        values.clear_to(size);
        ASSERT_EQ(values.size(), size);
        for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(values[i], 0u) << i;
        for (std::uint64_t& value : values) value = ~std::uint64_t{0};
    }
    ZeroedArray<std::uint64_t> moved = std::move(values);
    EXPECT_EQ(moved.size(), 7u);
    EXPECT_EQ(moved[6], ~std::uint64_t{0});
    values = std::move(moved);
    EXPECT_EQ(values.size(), 7u);
    values.release();
    EXPECT_TRUE(values.empty());
}

}  // namespace
}  // namespace vestigo
