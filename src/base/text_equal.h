#pragma once
// Equality of two texts for hot lookups of short names.

#include <cstring>
#include <string_view>

#include "base/unaligned_load.h"

namespace vestigo {

/// Whether `a` and `b` hold the same bytes. Inline, and without a call for texts of up to
/// 16 bytes: nearly every text a lookup compares is a name of a few bytes, where the call
/// to memcmp that comparing views makes cost more than the comparison. Two loads from
/// each end, overlapping, cover every byte; nothing outside either text is read.
inline bool text_equal(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) return false;
    const char* const x = a.data();
    const char* const y = b.data();
    if (size > 16) return std::memcmp(x, y, size) == 0;
    if (size >= 8) return load_u64(x) == load_u64(y) && load_u64(x + size - 8) == load_u64(y + size - 8);
    if (size >= 4) return load_u32(x) == load_u32(y) && load_u32(x + size - 4) == load_u32(y + size - 4);
    if (size == 0) return true;
    return x[0] == y[0] && x[size / 2] == y[size / 2] && x[size - 1] == y[size - 1];
}

}  // namespace vestigo
