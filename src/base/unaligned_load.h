#pragma once
// Machine words read from any byte address, for scans that take text several bytes at a
// time. memcpy compiles to a single load and, unlike a cast, is defined at any alignment.

#include <cstdint>
#include <cstring>

namespace vestigo {

inline std::uint64_t load_u64(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline std::uint32_t load_u32(const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

}  // namespace vestigo
