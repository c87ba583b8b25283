#pragma once
// An allocator for the few arrays that grow to many megabytes (the run-wide symbol index,
// the reference lists). Blocks of 2 MiB and more are mapped on their own and marked for
// transparent huge pages, so touching them costs one page fault per 2 MiB instead of one
// per 4 KiB, which under virtualisation is a large share of filling such an array.
// Smaller blocks come from the ordinary heap.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace vestigo {

inline constexpr std::size_t LARGE_PAGE_BYTES = std::size_t{2} << 20;

// A huge page backs only a 2 MiB-aligned, 2 MiB-long stretch, so large blocks are mapped
// whole in such stretches: aligned at the start and rounded up at the end.
inline std::size_t large_mapping_bytes(std::size_t bytes) {
    return (bytes + LARGE_PAGE_BYTES - 1) & ~(LARGE_PAGE_BYTES - 1);
}

inline void* allocate_large_aware(std::size_t bytes) {
    if (bytes < LARGE_PAGE_BYTES) return ::operator new(bytes);
    const std::size_t length = large_mapping_bytes(bytes);
    // Over-map by one huge page, then give back what lies before and after the aligned part.
    void* mapped = ::mmap(nullptr, length + LARGE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + LARGE_PAGE_BYTES - 1) & ~std::uintptr_t{LARGE_PAGE_BYTES - 1};
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::size_t tail = LARGE_PAGE_BYTES - (aligned - start);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, length, MADV_HUGEPAGE);  // advice only: without it the block still works
    return block;
}

inline void release_large_aware(void* block, std::size_t bytes) {
    if (bytes < LARGE_PAGE_BYTES) {
        ::operator delete(block);
    } else {
        ::munmap(block, large_mapping_bytes(bytes));
    }
}

template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) {}  // NOLINT(google-explicit-constructor)
    T* allocate(std::size_t count) { return static_cast<T*>(allocate_large_aware(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) { release_large_aware(block, count * sizeof(T)); }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const {
        return true;
    }
};

}  // namespace vestigo
