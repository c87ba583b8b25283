#include "python/line_table.h"

#include <algorithm>
#include <cstring>

namespace vestigo::py {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

LineTable::LineTable(std::string_view source) : source_(source) {
    starts_.push_back(0);
    const std::size_t size = source.size();
    if (std::memchr(source.data(), '\r', size) == nullptr) {
        // Nearly every file ends its lines with "\n" alone; memchr finds them far faster
        // than a test of every byte.
        const char* const begin = source.data();
        const char* at = begin;
        const char* const end = begin + size;
        while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
            at = static_cast<const char*>(found) + 1;
            starts_.push_back(static_cast<std::uint32_t>(at - begin));
        }
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        const char c = source[i];
        if (c == '\n') {
            starts_.push_back(static_cast<std::uint32_t>(i + 1));
        } else if (c == '\r') {
            if (i + 1 < size && source[i + 1] == '\n') ++i;
            starts_.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }
}

Position LineTable::position(std::uint32_t offset) const {
    offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(source_.size()));
    // The last line start that is <= offset.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const auto line = static_cast<std::uint32_t>(it - starts_.begin() - 1);
    std::uint32_t from = starts_[line];
    if (line == 0 && source_.starts_with(kByteOrderMark)) {
        from = std::min(static_cast<std::uint32_t>(kByteOrderMark.size()), offset);
    }
    std::uint32_t character = 0;
    for (std::uint32_t i = from; i < offset; ++i) {
        if (!is_continuation_byte(static_cast<unsigned char>(source_[i]))) ++character;
    }
    return Position{line, character};
}

}  // namespace vestigo::py
