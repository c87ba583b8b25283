#pragma once
// Cutting dead definitions out of the text of one file, in memory. The findings are
// planned (outer statements before the statements they contain, which go with them), cut
// from the end of the text towards its start so that earlier spans stay valid, checked
// against the text before each cut, and the result is tidied:
//   - a decorated definition goes with all its decorator lines;
//   - whole lines go with their indentation, their line break and one empty line after;
//   - a statement sharing its line with others takes its ";" along and leaves them;
//   - an assignment whose value may have effects loses only its binding (`x = f()`
//     becomes `f()`);
//   - a block left without statements gets `pass` where the first cut statement was;
//   - runs of more than two blank lines that a cut leaves shrink to two, outside string
//     literals; every other line stays byte for byte.
// Nothing here touches the file system.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "finding/finding.h"
#include "fix/blank_lines.h"

namespace vestigo {

/// The findings to cut, in cutting order: those contained in another finding's span are
/// dropped (they go with it), the rest are ordered by span start, last first.
std::vector<Finding> plan_removals(const std::vector<Finding>& findings);

/// Takes out of `findings` every finding whose statement also stores into a place that
/// is not removed with it: a chained or unpacking assignment (`Enum = Flag = None`,
/// `a, b = f()`, `x.y = z = 0`) is cut only when each place it stores into is a distinct
/// name among the findings of its span. Appends "P:NAME: kept, its statement also assigns
/// what stays" to `messages` for each finding taken out, in the order of `findings`.
std::vector<Finding> keep_shared_statements(const std::vector<Finding>& findings, std::string_view path,
                                            std::vector<std::string>& messages);

struct FileRemoval {
    std::string text;              // the new text
    std::vector<Finding> removed;  // copies, in the order they were cut
    bool known_valid = false;      // `text` was parsed here and is valid Python
};

/// Cuts the planned findings of `path` out of `text`. A finding whose span no longer fits
/// the text or no longer holds its name is left alone and a message is appended to
/// `messages` ("P:NAME: invalid span after edits", "P:NAME: span no longer contains name
/// (file may have changed)"); the other findings still go ahead.
FileRemoval remove_definitions(std::string_view text, std::string_view path, const std::vector<Finding>& findings,
                               std::vector<std::string>& messages);

/// Whether `text` is a valid Python module: what every edited file is checked against.
bool parses_as_python(std::string_view text);

/// Collapses the runs of three or more blank lines in `text` that touch `near` (the places
/// of the cuts, in `text` as it now is), outside its string literals, given as `strings`
/// when already known; every other line stays as it is. Files often hold no run to
/// collapse after their cuts: they are spared tokenizing and copying.
void tidy_blank_lines(std::string& text, const std::optional<std::vector<ByteSpan>>& strings,
                      std::span<const ByteSpan> near);

}  // namespace vestigo
