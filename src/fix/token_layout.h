#pragma once
// What the removal edits need to know about a text's token structure: where the
// decorators of a definition begin, where string literals lie, and which block headers
// are left without a body.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fix/blank_lines.h"
#include "python/token.h"

namespace vestigo {

/// Every token of `text` up to and including EndMarker; nothing when the text does not
/// tokenize.
std::optional<std::vector<py::Token>> tokenize(std::string_view text);

/// The first byte of the first decorator of the definition whose keyword token starts at
/// `span_start`; `span_start` when it has none or no token starts there.
std::uint32_t decorated_start(std::span<const py::Token> tokens, std::uint32_t span_start);

/// The byte ranges of all string literals, an f-string (with its replacement fields) as
/// one range; sorted, not overlapping.
std::vector<ByteSpan> string_spans(std::span<const py::Token> tokens);

/// A block header (`...:`) followed by no indented block and nothing on its own line.
struct EmptyBlock {
    std::uint32_t header_indent_start = 0;  // first byte of the header's line
    std::uint32_t header_first = 0;         // first token of the header's logical line
    std::uint32_t colon_end = 0;            // just past the header's ":"
    std::uint32_t next_start = 0;           // first byte of the next real token
};

/// Every header whose block has no statement, in text order.
std::vector<EmptyBlock> empty_blocks(std::string_view text, std::span<const py::Token> tokens);

}  // namespace vestigo
