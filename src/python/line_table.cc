#include "python/line_table.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    const char* const text = source.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Nearly every file ends its lines with "\n" alone: 32 bytes are tested at once for
    // both line-end bytes, and the line starts taken from the bits of the "\n" matches.
    // Calling memchr once per line took 40% longer over the standard library's files, and
    // 16 bytes at a time a quarter longer: whether a block held a line end at all was a
    // coin toss for the branch predictor. At the first stretch holding a "\r" the byte loop
    // below takes over, from that stretch on.
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i carriage = _mm_set1_epi8('\r');
    // The starts are written through a pointer into room made ahead, sparing the capacity
    // test of a push per line.
    starts_.resize(starts_.capacity());
    std::uint32_t* out = starts_.data() + 1;
    std::uint32_t* limit = starts_.data() + starts_.size();
    for (; i + 32 <= size; i += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(low, carriage), _mm_cmpeq_epi8(high, carriage))) != 0) {
            break;
        }
        auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, newline))) |
                    (static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, newline))) << 16);
        if (limit - out < 32) {
            const auto used = static_cast<std::size_t>(out - starts_.data());
            starts_.resize(std::max(starts_.size() * 2, used + 32));
            out = starts_.data() + used;
            limit = starts_.data() + starts_.size();
        }
        for (; bits != 0; bits &= bits - 1) {
            *out++ = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctz(bits)) + 1);
        }
    }
    starts_.resize(static_cast<std::size_t>(out - starts_.data()));
#endif
    for (; i < size; ++i) {
        const char c = text[i];
        if (c == '\n') {
            starts_.push_back(static_cast<std::uint32_t>(i + 1));
        } else if (c == '\r') {
            if (i + 1 < size && text[i + 1] == '\n') ++i;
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
