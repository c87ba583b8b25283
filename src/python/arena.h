#pragma once
// A bump allocator that owns every node of one parsed module. Nodes are trivially
// destructible, so the whole tree is released at once when the arena goes, never by a
// recursive walk.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vestigo::py {

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    /// Raw storage of `size` bytes aligned to `align` (a power of two, at most 16).
    void* allocate(std::size_t size, std::size_t align) {
        std::size_t at = (used_ + align - 1) & ~(align - 1);
        if (blocks_.empty() || at + size > capacity_) {
            grow(size + align);
            at = (used_ + align - 1) & ~(align - 1);
        }
        used_ = at + size;
        bytes_ += size;
        return blocks_.back().get() + at;
    }

    /// A new T built from `args`; T must be trivially destructible (nothing is destroyed).
    template <class T, class... Args>
    T* make(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>);
        return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
    }

    /// Room for `count` values of T, copied from `from`.
    template <class T>
    T* copy_array(const T* from, std::size_t count) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (count == 0) return nullptr;
        T* to = static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
        std::memcpy(static_cast<void*>(to), from, sizeof(T) * count);
        return to;
    }

    /// A copy of `text` owned by the arena.
    std::string_view copy_string(std::string_view text) {
        if (text.empty()) return std::string_view("", 0);
        char* to = static_cast<char*>(allocate(text.size(), 1));
        std::memcpy(to, text.data(), text.size());
        return std::string_view(to, text.size());
    }

    /// Bytes handed out so far (for memory measurements).
    std::size_t bytes_allocated() const { return bytes_; }

private:
    static constexpr std::size_t BLOCK_SIZE = 64 * 1024;

    void grow(std::size_t at_least) {
        capacity_ = at_least > BLOCK_SIZE ? at_least : BLOCK_SIZE;
        blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[capacity_]));
        used_ = 0;
    }

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace vestigo::py
