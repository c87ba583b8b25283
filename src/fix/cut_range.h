#pragma once
// Where the cut of one statement starts and stops in a text, so that what stays is still
// well laid out: whole lines go with their indentation, their line break and one following
// empty line; a statement that shares its line with others takes its ";" separator along
// and leaves the others in place; a trailing comment stays where it was.

#include <cstdint>
#include <string>
#include <string_view>

#include "fix/working_text.h"

namespace vestigo {

struct CutRange {
    /// How the cut sits on its line; says what a placeholder in its place must look like.
    enum class Form : std::uint8_t {
        WholeLine,      // whole lines from a line start through a line break (or the end)
        BeforeComment,  // from the statement to the comment that ends its line
        InLine,         // part of a line that keeps other code
    };
    std::uint32_t start = 0;  // first byte cut
    std::uint32_t stop = 0;   // just past the last byte cut
    Form form = Form::InLine;
    std::string indent;      // WholeLine: the blanks in front of the statement
    std::string line_break;  // WholeLine: the statement's own line break ("" at the end)
};

/// The cut for a statement whose text runs from `first` (its first decorator, or the
/// statement itself) to `span_end`. Expects first <= span_end <= text.size().
CutRange compute_cut_range(const WorkingText& text, std::uint32_t first, std::uint32_t span_end);

}  // namespace vestigo
