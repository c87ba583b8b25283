#pragma once
// An append-only array of plain records kept in blocks of one huge page each. Growing it
// never moves or copies what it holds (a vector's doubling would copy, and briefly hold,
// everything so far), and each block is faulted in as one huge page instead of 512 small
// ones, which under virtualisation is much of the cost of filling such an array.

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#include "base/large_page_allocator.h"

namespace vestigo {

template <class T>
class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(sizeof(T) <= LARGE_PAGE_BYTES);

public:
    static constexpr std::size_t PER_BLOCK = LARGE_PAGE_BYTES / sizeof(T);

    ChunkedArray() = default;
    ChunkedArray(const ChunkedArray&) = delete;
    ChunkedArray& operator=(const ChunkedArray&) = delete;
    ~ChunkedArray() { release(); }

    void push_back(const T& value) {
        if (size_ == blocks_.size() * PER_BLOCK) {
            blocks_.push_back(static_cast<T*>(allocate_large_aware(LARGE_PAGE_BYTES)));
        }
        new (blocks_.back() + size_ % PER_BLOCK) T(value);
        ++size_;
    }

    /// Drops every value and gives the blocks back.
    void release() {
        for (T* block : blocks_) release_large_aware(block, LARGE_PAGE_BYTES);
        std::vector<T*>().swap(blocks_);
        size_ = 0;
    }

    const T& operator[](std::size_t index) const { return blocks_[index / PER_BLOCK][index % PER_BLOCK]; }
    T& operator[](std::size_t index) { return blocks_[index / PER_BLOCK][index % PER_BLOCK]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    std::vector<T*> blocks_;
    std::size_t size_ = 0;
};

}  // namespace vestigo
