#pragma once
// Byte offsets to zero-based (line, character) positions. Lines end at "\n", "\r\n" or a
// lone "\r"; characters count Unicode scalar values; a byte-order mark at the very start is
// not counted.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/position.h"

namespace vestigo::py {

/// How line ends are looked for: a byte at a time, or in blocks of 32 (SSE2) or 64 bytes
/// (AVX2). All give the same answer; asked for a scan it lacks, the processor runs the
/// fastest it has.
enum class LineScan { Bytes, Sse2, Avx2 };

/// The fastest scan this processor runs.
LineScan fastest_line_scan();

/// The byte offsets where the lines of `source` start, the first being 0.
std::vector<std::uint32_t> line_starts(std::string_view source, LineScan scan);

class LineTable {
public:
    /// `source` must outlive the table.
    explicit LineTable(std::string_view source);

    /// The position of `offset` (clamped to the text's end), found by bisecting line starts.
    Position position(std::uint32_t offset) const;

    /// The same, searching forward from line `near` first: for callers that ask in text
    /// order, each answer is then a few steps from the last. Any `near` gives the same answer.
    Position position(std::uint32_t offset, std::uint32_t near) const;

    std::uint32_t line_count() const { return static_cast<std::uint32_t>(starts_.size()); }
    /// Byte offset where line `line` starts.
    std::uint32_t line_start(std::uint32_t line) const { return starts_[line]; }

private:
    Position on_line(std::uint32_t line, std::uint32_t offset) const;
    std::uint32_t characters_before(std::uint32_t offset) const;

    std::string_view source_;
    std::vector<std::uint32_t> starts_;
    // Only for a text with a line longer than a block: the characters before each block
    // boundary, so that a position far into a long line costs no more than one block's
    // count. Without it, every definition on a line of generated or minified code counted
    // the line again from its start, and a line of many definitions took quadratic time.
    std::vector<std::uint32_t> characters_before_block_;
};

}  // namespace vestigo::py
