#pragma once
// One gitignore-format file (.gitignore, .ignore, info/exclude) as an ordered list of
// rules, and the question it answers for one path: ignored, explicitly kept by a "!" rule,
// or no opinion. The last matching rule of a file decides, as in git.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestigo::discover {

enum class IgnoreMatch { None, Ignore, Whitelist };

struct IgnoreRule {
    std::string pattern;   // without "!", leading "/" and trailing "/"
    bool negated = false;  // "!pattern": re-includes
    bool dir_only = false;   // "pattern/": matches directories only
    bool anchored = false;   // contained "/": matched against the whole relative path
    // What every text the pattern matches must hold, tested before the pattern itself:
    // the pattern's literal text before its first wildcard, and the literal text after its
    // last one where that is a plain "*" or "?". Most names fail these at once.
    std::uint32_t prefix_length = 0;
    std::uint32_t suffix_length = 0;
    bool literal = false;  // no wildcard at all: matches its own text only
};

class IgnoreFile {
public:
    IgnoreFile() = default;
    /// Parses the file content. Lines that hold no pattern (blank, comments, a lone "!")
    /// are dropped; nothing here fails.
    explicit IgnoreFile(std::string_view content);

    /// The verdict for `path`, relative to the folder the file applies to ("/"-separated,
    /// no leading "/"); `is_dir` tells whether the entry is a directory.
    IgnoreMatch match(std::string_view path, bool is_dir) const;

    bool empty() const { return rules_.empty(); }
    const std::vector<IgnoreRule>& rules() const { return rules_; }

private:
    std::vector<IgnoreRule> rules_;
};

/// Parses one line of an ignore file; false when the line holds no pattern.
bool parse_ignore_line(std::string_view line, IgnoreRule* rule);

}  // namespace vestigo::discover
