#pragma once
// An allocator for the few arrays that grow to many megabytes (the run-wide symbol index,
// the reference lists). Blocks of 2 MiB and more are mapped on their own and marked for
// transparent huge pages, so touching them costs one page fault per 2 MiB instead of one
// per 4 KiB, which under virtualisation is a large share of filling such an array.
// Smaller blocks come from the ordinary heap.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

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

/// An array whose elements all start as zero bytes, for element types where that is the
/// empty value. A large array comes fresh from the system, where every page already reads
/// as zero and costs nothing until first touched, so making one of many megabytes writes
/// nothing; a small one is cleared.
template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedArray() = default;
    ZeroedArray(ZeroedArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    ZeroedArray& operator=(ZeroedArray&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    ~ZeroedArray() { release(); }

    /// `size` zeroed elements, in the memory already held when it is large enough.
    void clear_to(std::size_t size) {
        if (size > capacity_) {
            release();
            const std::size_t bytes = size * sizeof(T);
            data_ = static_cast<T*>(allocate_large_aware(bytes));
            capacity_ = size;
            // A mapping of its own is already zero; a heap block may hold old bytes.
            if (bytes < LARGE_PAGE_BYTES) std::memset(static_cast<void*>(data_), 0, bytes);
        } else if (size > 0) {
            std::memset(static_cast<void*>(data_), 0, size * sizeof(T));
        }
        size_ = size;
    }
    /// Gives the memory back.
    void release() {
        if (data_ != nullptr) release_large_aware(data_, capacity_ * sizeof(T));
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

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
