#include "python/line_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestigo::py {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The span of text counted at most per position, once some line is longer than this.
constexpr std::uint32_t CHARACTER_BLOCK = 4096;

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Continuation bytes in a word: one bit per byte (top bit set, the next one clear), moved
// to the byte's bottom and summed by one multiplication: without a popcount instruction in
// the target, std::popcount is a library call.
std::uint32_t continuations_in(std::uint64_t word) {
    constexpr std::uint64_t TOP_BITS = 0x8080808080808080ull;
    const std::uint64_t marks = (word & ~(word << 1) & TOP_BITS) >> 7;
    return static_cast<std::uint32_t>((marks * 0x0101010101010101ull) >> 56);
}

// The characters in text[from, to): the bytes that do not continue a UTF-8 sequence,
// counted eight at a time. The last few bytes are counted from one more word, loaded
// inside the text and cut to them: a loop over them ended at a different byte each time,
// and its mispredicted exit cost more than the counting (most ranges asked for are an
// indentation or a line, a few dozen bytes).
std::uint32_t count_characters(std::string_view text, std::uint32_t from, std::uint32_t to) {
    std::uint32_t continuations = 0;
    std::uint32_t i = from;
    for (; i + 8 <= to; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        continuations += continuations_in(word);
    }
    const std::uint32_t rest = to - i;  // 0 to 7 bytes
    constexpr bool little = std::endian::native == std::endian::little;
    if (rest != 0 && little && i + 8 <= text.size()) {
        // The word starting at the rest: its first `rest` bytes are the low ones.
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        continuations += continuations_in(word & ((std::uint64_t{1} << (8 * rest)) - 1));
    } else if (rest != 0 && little && to >= 8) {
        // Near the text's end, the word ending at `to`: the rest is its high bytes.
        std::uint64_t word;
        std::memcpy(&word, text.data() + to - 8, sizeof word);
        continuations += continuations_in(word >> (8 * (8 - rest)));
    } else {
        for (; i < to; ++i) {
            if (is_continuation_byte(static_cast<unsigned char>(text[i]))) ++continuations;
        }
    }
    return (to - from) - continuations;
}

// The last of the line starts in [first, first + count) that is <= offset, given that the
// first one is: a bisection whose steps are conditional moves rather than branches, which
// mispredicted at every step on the offsets collection asks for.
std::size_t last_start_at_or_before(const std::uint32_t* starts, std::size_t first, std::size_t count,
                                    std::uint32_t offset) {
    const std::uint32_t* base = starts + first;
    while (count > 1) {
        const std::size_t half = count / 2;
        base = base[half] <= offset ? base + half : base;
        count -= half;
    }
    return static_cast<std::size_t>(base - starts);
}

#if defined(__SSE2__)
// The scans below find the line starts of the text in blocks, from `i` on, while a block
// holds no "\r" and there is room before `limit` for a start per byte of the block; each
// returns where it stopped. Nearly every file ends its lines with "\n" alone: both line-end
// bytes are tested for a whole block at once, and the starts taken from the bits of the
// "\n" matches. Calling memchr once per line took 40% longer over the standard library's
// files, and 16 bytes at a time a quarter longer than 32: whether a block held a line end
// at all was a coin toss for the branch predictor.

constexpr std::size_t SSE2_BLOCK = 32;

std::size_t scan_sse2(const char* text, std::size_t i, std::size_t size, std::uint32_t*& out,
                      const std::uint32_t* limit) {
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i carriage = _mm_set1_epi8('\r');
    for (; i + SSE2_BLOCK <= size && limit - out >= static_cast<std::ptrdiff_t>(SSE2_BLOCK); i += SSE2_BLOCK) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(low, carriage), _mm_cmpeq_epi8(high, carriage))) != 0) {
            break;
        }
        auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, newline))) |
                    (static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, newline))) << 16);
        for (; bits != 0; bits &= bits - 1) {
            *out++ = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctz(bits)) + 1);
        }
    }
    return i;
}

#if defined(__x86_64__)
// The same 64 bytes at a time with AVX2 (and the bit instructions that came with it),
// which the build does not assume: called only where the processor has them. Over the
// standard library's files, line tables took half the time of the 32-byte scan.
constexpr std::size_t AVX2_BLOCK = 64;

[[gnu::target("avx2,bmi,popcnt")]] std::size_t scan_avx2(const char* text, std::size_t i, std::size_t size,
                                                        std::uint32_t*& out, const std::uint32_t* limit) {
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i carriage = _mm256_set1_epi8('\r');
    for (; i + AVX2_BLOCK <= size && limit - out >= static_cast<std::ptrdiff_t>(AVX2_BLOCK); i += AVX2_BLOCK) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 32));
        const __m256i returns = _mm256_or_si256(_mm256_cmpeq_epi8(low, carriage), _mm256_cmpeq_epi8(high, carriage));
        if (!_mm256_testz_si256(returns, returns)) break;
        std::uint64_t bits =
            std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, newline)))} |
            (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, newline)))} << 32);
        // Four starts are written whether the block holds them or not (the room is there,
        // and the count moves `out`), so that a loop exit that varied from block to block
        // no longer costs a mispredicted branch each: the extraction took longer than the
        // scan. A count of zero bits is 64, so the extra starts are harmless values.
        const auto count = static_cast<std::size_t>(_mm_popcnt_u64(bits));
        const auto base = static_cast<std::uint32_t>(i + 1);
        for (int k = 0; k < 4; ++k) {
            out[k] = base + static_cast<std::uint32_t>(_tzcnt_u64(bits));
            bits = _blsr_u64(bits);
        }
        for (std::uint32_t* more = out + 4; bits != 0; bits = _blsr_u64(bits)) {
            *more++ = base + static_cast<std::uint32_t>(_tzcnt_u64(bits));
        }
        out += count;
    }
    return i;
}
#endif
#endif

}  // namespace

LineScan fastest_line_scan() {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("popcnt");
    if (avx2) return LineScan::Avx2;
#endif
#if defined(__SSE2__)
    return LineScan::Sse2;
#else
    return LineScan::Bytes;
#endif
}

std::vector<std::uint32_t> line_starts(std::string_view source, LineScan scan) {
    scan = std::min(scan, fastest_line_scan());
    std::vector<std::uint32_t> starts;
    // Lines of Python average well over 30 bytes; one reservation spares the regrowth.
    starts.reserve(source.size() / 40 + 2);
    starts.push_back(0);
    const std::size_t size = source.size();
    const char* const text = source.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    if (scan != LineScan::Bytes) {
#if defined(__x86_64__)
        const bool avx2 = scan == LineScan::Avx2;
#else
        constexpr bool avx2 = false;
#endif
        const std::size_t block = avx2 ? AVX2_BLOCK : SSE2_BLOCK;
        // The starts are written through a pointer into room made ahead, sparing the
        // capacity test of a push per line; the room grows when a scan stops for the want
        // of it. At the first block holding a "\r" the byte loop below takes over, from
        // that block on.
        starts.resize(starts.capacity());
        std::uint32_t* out = starts.data() + 1;
        for (;;) {
            const std::uint32_t* limit = starts.data() + starts.size();
#if defined(__x86_64__)
            i = avx2 ? scan_avx2(text, i, size, out, limit) : scan_sse2(text, i, size, out, limit);
#else
            i = scan_sse2(text, i, size, out, limit);
#endif
            const auto used = static_cast<std::size_t>(out - starts.data());
            if (i + block > size || starts.size() - used >= block) break;  // at the end or at a "\r"
            starts.resize(std::max(starts.size() * 2, used + block));
            out = starts.data() + used;
        }
        starts.resize(static_cast<std::size_t>(out - starts.data()));
    }
#endif
    for (; i < size; ++i) {
        const char c = text[i];
        if (c == '\n') {
            starts.push_back(static_cast<std::uint32_t>(i + 1));
        } else if (c == '\r') {
            if (i + 1 < size && text[i + 1] == '\n') ++i;
            starts.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }
    return starts;
}

LineTable::LineTable(std::string_view source)
    : source_(source), starts_(line_starts(source, fastest_line_scan())) {
    // The longest line, found without a branch per line (the loop vectorises).
    std::uint32_t longest = static_cast<std::uint32_t>(source_.size()) - starts_.back();
    for (std::size_t k = 1; k < starts_.size(); ++k) longest = std::max(longest, starts_[k] - starts_[k - 1]);
    if (longest <= CHARACTER_BLOCK) return;
    const std::size_t size = source_.size();
    characters_before_block_.reserve(size / CHARACTER_BLOCK + 1);
    std::uint32_t characters = 0;
    for (std::size_t at = 0; at <= size; at += CHARACTER_BLOCK) {
        characters_before_block_.push_back(characters);
        const std::size_t to = std::min(at + CHARACTER_BLOCK, size);
        characters += count_characters(source_, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(to));
    }
}

std::uint32_t LineTable::characters_before(std::uint32_t offset) const {
    const std::uint32_t block = offset / CHARACTER_BLOCK;
    return characters_before_block_[block] + count_characters(source_, block * CHARACTER_BLOCK, offset);
}

Position LineTable::position(std::uint32_t offset) const {
    offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(source_.size()));
    // Line 0 starts at 0, so some start is <= offset.
    const std::size_t line = last_start_at_or_before(starts_.data(), 0, starts_.size(), offset);
    return on_line(static_cast<std::uint32_t>(line), offset);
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
    const std::size_t end = std::min(low + step, starts_.size());
    const std::size_t line = last_start_at_or_before(starts_.data(), low, end - low, offset);
    return on_line(static_cast<std::uint32_t>(line), offset);
}

Position LineTable::on_line(std::uint32_t line, std::uint32_t offset) const {
    std::uint32_t from = starts_[line];
    if (line == 0 && source_.starts_with(kByteOrderMark)) {
        from = std::min(static_cast<std::uint32_t>(kByteOrderMark.size()), offset);
    }
    if (offset - from > CHARACTER_BLOCK && !characters_before_block_.empty()) {
        return Position{line, characters_before(offset) - characters_before(from)};
    }
    return Position{line, count_characters(source_, from, offset)};
}

}  // namespace vestigo::py
