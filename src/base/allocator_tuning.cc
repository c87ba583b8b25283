#include "base/allocator_tuning.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "base/large_page_allocator.h"

namespace vestigo {

void tune_allocator_for_batch_work() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(MAPPED_BLOCK_BYTES));
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

void advise_huge_pages(void* begin, std::size_t bytes) {
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (from + LARGE_PAGE_BYTES - 1) & ~(LARGE_PAGE_BYTES - 1);
    const std::uintptr_t last = (from + bytes) & ~(LARGE_PAGE_BYTES - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void reserve_heap_in_huge_pages(std::size_t bytes) {
    // Blocks stay below the size that malloc maps on its own, so each one extends the
    // heap; once freed, they merge into its top, which the tuning above never trims, and
    // the next allocations are carved from there. Only the huge pages wholly inside a
    // block are asked for: malloc writes its bookkeeping at each end of a block as it
    // carves it, and a 2 MiB stretch holding a page touched before the advice stays in
    // small pages. Of each block, 4 to 6 MiB come in huge pages.
    constexpr std::size_t BLOCK = MAPPED_BLOCK_BYTES - (std::size_t{1} << 20);
    constexpr int MAX_BLOCKS = 16;
    void* blocks[MAX_BLOCKS];
    int held = 0;
    for (std::size_t reserved = 0; reserved < bytes && held < MAX_BLOCKS; reserved += BLOCK) {
        void* block = std::malloc(BLOCK);
        if (block == nullptr) break;
        blocks[held++] = block;
        advise_huge_pages(block, BLOCK);
    }
    while (held > 0) std::free(blocks[--held]);
}

void count_parsed_source(std::size_t bytes) {
    constexpr std::size_t RESERVE_AFTER_BYTES = std::size_t{512} << 10;
    thread_local std::size_t parsed = 0;
    if (parsed < RESERVE_AFTER_BYTES && (parsed += bytes) >= RESERVE_AFTER_BYTES) {
        reserve_heap_in_huge_pages(HEAP_RESERVE_BYTES);
    }
}

}  // namespace vestigo
