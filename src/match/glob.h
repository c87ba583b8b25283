#pragma once
// The pattern language of gitignore files, matched against "/"-separated paths as git
// matches them: `*` and `?` never match "/", `[...]` is a character class (ranges, "!" or
// "^" negation, POSIX [:name:] classes), `\` quotes the next character, and `**` matches
// across "/" only as a whole component: "**/x" (any leading folders, none included),
// "x/**" (everything inside x), "a/**/b" (zero or more folders between). Any other `**`
// behaves as `*`. Matching is byte-wise and case-sensitive.

#include <string_view>

namespace vestigo {

/// True when `pattern` matches the whole of `path`. A malformed pattern (an unclosed class,
/// a trailing lone `\`) matches nothing.
bool glob_match(std::string_view pattern, std::string_view path);

}  // namespace vestigo
