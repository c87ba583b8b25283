#pragma once
// Glob patterns for relative paths, as the path-scoped entry-point rules use them. This is
// not the gitignore matcher of discovery: here `*` and `?` cross "/", and only a `**` that
// forms a whole component is special (any number of components, none included).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestigo {

/// A compiled path glob. Syntax: `*` any run of characters ("/" included); `?` any one
/// character; `**` as a whole component, any number of leading components (so "**/x"
/// matches "x" and "a/b/x"); `[abc]`, `[a-z]`, `[!abc]` character classes (a `]` right
/// after the opening bracket is a member); `{a,b}` alternation. No escapes. Matching is
/// case-sensitive and anchored at both ends. Characters are Unicode scalar values.
class PathGlob {
public:
    /// The compiled glob, or nothing when the pattern has an unclosed character class, an
    /// unbalanced `{` or `}`, or an alternation nested in another.
    static std::optional<PathGlob> compile(std::string_view pattern);

    /// True when the whole of `path` matches. Runs in pattern size x path length steps.
    bool matches(std::string_view path) const;

    enum class Op : std::uint8_t { Char, AnyChar, Class, Split, Jump, Match };
    struct Instruction {
        Op op = Op::Match;
        std::uint32_t arg = 0;   // the character, or the class index
        std::uint32_t next = 0;  // Split: first branch; Jump: target
        std::uint32_t alt = 0;   // Split: second branch
    };
    struct CharClass {
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
    };

private:
    std::vector<Instruction> program_;
    std::vector<CharClass> classes_;
    friend class GlobCompiler;
};

/// True when some pattern matches `path_text`. Backslashes in the path and in each pattern
/// count as "/". Each pattern is tried as a glob, then (unless it starts with "**/") as
/// "**/" followed by the pattern, then with `wildcard_match`; an invalid glob only takes
/// the last test.
bool path_matches_globs(std::string_view path_text, const std::vector<std::string>& patterns);

}  // namespace vestigo
