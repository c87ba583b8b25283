#include "python/line_table.h"

#include <algorithm>
#include <cstring>

namespace vestigo::py {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The characters in text[from, to): the bytes that do not continue a UTF-8 sequence,
// counted eight at a time. A continuation byte has its top bit set and the next one clear.
std::uint32_t count_characters(std::string_view text, std::uint32_t from, std::uint32_t to) {
    constexpr std::uint64_t TOP_BITS = 0x8080808080808080ull;
    std::uint32_t continuations = 0;
    std::uint32_t i = from;
    for (; i + 8 <= to; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // One bit per byte, moved to the byte's bottom and summed by one multiplication:
        // without a popcount instruction in the target, std::popcount is a library call.
        const std::uint64_t marks = (word & ~(word << 1) & TOP_BITS) >> 7;
        continuations += static_cast<std::uint32_t>((marks * 0x0101010101010101ull) >> 56);
    }
    for (; i < to; ++i) {
        if (is_continuation_byte(static_cast<unsigned char>(text[i]))) ++continuations;
    }
    return (to - from) - continuations;
}

}  // namespace

LineTable::LineTable(std::string_view source) : source_(source) {
    // Lines of Python average well over 30 bytes; one reservation spares the regrowth.
    starts_.reserve(source.size() / 40 + 2);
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
    return on_line(static_cast<std::uint32_t>(it - starts_.begin() - 1), offset);
}

Position LineTable::position(std::uint32_t offset, std::uint32_t near) const {
    offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(source_.size()));
    if (near >= starts_.size() || starts_[near] > offset) return position(offset);
    // Steps of doubling length from `near` bracket the line; a bisection finishes.
    std::size_t low = near;
    std::size_t step = 1;
    while (low + step < starts_.size() && starts_[low + step] <= offset) {
        low += step;
        step *= 2;
    }
    const auto end = starts_.begin() + static_cast<std::ptrdiff_t>(std::min(low + step, starts_.size()));
    auto it = std::upper_bound(starts_.begin() + static_cast<std::ptrdiff_t>(low), end, offset);
    return on_line(static_cast<std::uint32_t>(it - starts_.begin() - 1), offset);
}

Position LineTable::on_line(std::uint32_t line, std::uint32_t offset) const {
    std::uint32_t from = starts_[line];
    if (line == 0 && source_.starts_with(kByteOrderMark)) {
        from = std::min(static_cast<std::uint32_t>(kByteOrderMark.size()), offset);
    }
    return Position{line, count_characters(source_, from, offset)};
}

}  // namespace vestigo::py
