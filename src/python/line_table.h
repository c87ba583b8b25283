#pragma once
// Byte offsets to zero-based (line, character) positions. Lines end at "\n", "\r\n" or a
// lone "\r"; characters count Unicode scalar values; a byte-order mark at the very start is
// not counted.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/position.h"

namespace vestigo::py {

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

    std::string_view source_;
    std::vector<std::uint32_t> starts_;
};

}  // namespace vestigo::py
