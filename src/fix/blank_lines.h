#pragma once
// Tidying after cuts: runs of blank lines become at most two, but never inside a string
// literal, whose text is data and must stay exactly as written. A fix tidies only the runs
// its cuts leave behind: every other line of the file stays byte for byte.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vestigo {

/// A byte range [start, end) of a text.
struct ByteSpan {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

/// True when `line` holds only Unicode White_Space characters (line breaks included).
bool is_blank_line(std::string_view line);

/// True when some three lines in a row are blank, that is when collapsing could change
/// the text at all; lines split as below.
bool has_three_blank_lines(std::string_view text);

/// Keeps the first two blank lines of every run and drops the rest. A line is one piece
/// ending just after its "\n" (a final piece without one counts too). Lines that start
/// inside one of `strings` (sorted by start, not overlapping) are never dropped and end
/// a run.
std::string collapse_blank_lines_outside(std::string_view text, std::span<const ByteSpan> strings);

/// The same, but only runs that touch one of `near` (closed byte ranges [start, end], such
/// as the places where cuts were made) shrink; every other run stays as it is.
std::string collapse_blank_lines_near(std::string_view text, std::span<const ByteSpan> strings,
                                      std::span<const ByteSpan> near);

}  // namespace vestigo
