#include "discover/ignore_file.h"

#include "match/glob.h"

namespace vestigo::discover {
namespace {

// Trailing spaces are dropped unless quoted with a backslash ("a\ " keeps one space).
std::string_view trim_trailing_spaces(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ') {
        // Count the backslashes right before this space: an odd number quotes it.
        std::size_t backslashes = 0;
        while (backslashes < end - 1 && line[end - 2 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 1) break;
        --end;
    }
    return line.substr(0, end);
}

}  // namespace

bool parse_ignore_line(std::string_view line, IgnoreRule* rule) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return false;
    line = trim_trailing_spaces(line);
    if (line.empty()) return false;
    IgnoreRule r;
    if (line.front() == '!') {
        r.negated = true;
        line.remove_prefix(1);
    }
    if (line.size() > 1 && line.back() == '/') {
        r.dir_only = true;
        line.remove_suffix(1);
    } else if (line == "/") {
        return false;  // matches nothing: there is no empty name
    }
    if (line.empty()) return false;
    if (line.find('/') != std::string_view::npos) {
        r.anchored = true;
        if (line.front() == '/') line.remove_prefix(1);
    }
    if (line.empty()) return false;
    r.pattern = std::string(line);
    const std::size_t first = line.find_first_of("*?[\\");
    r.literal = first == std::string_view::npos;
    r.prefix_length = static_cast<std::uint32_t>(r.literal ? line.size() : first);
    // A suffix is only read off patterns whose wildcards are all single "*" and "?":
    // "**/" may stand for nothing, so the text after it need not end the path.
    if (!r.literal && line.find_first_of("[\\") == std::string_view::npos && line.find("**") == std::string_view::npos) {
        r.suffix_length = static_cast<std::uint32_t>(line.size() - 1 - line.find_last_of("*?"));
    }
    *rule = std::move(r);
    return true;
}

namespace {

bool may_match(const IgnoreRule& rule, std::string_view text) {
    const std::string_view pattern = rule.pattern;
    if (rule.literal) return text == pattern;
    if (text.size() < rule.prefix_length + rule.suffix_length) return false;
    return text.starts_with(pattern.substr(0, rule.prefix_length)) &&
           text.ends_with(pattern.substr(pattern.size() - rule.suffix_length));
}

}  // namespace

IgnoreFile::IgnoreFile(std::string_view content) {
    while (!content.empty()) {
        const std::size_t nl = content.find('\n');
        const std::string_view line = content.substr(0, nl);
        content.remove_prefix(nl == std::string_view::npos ? content.size() : nl + 1);
        IgnoreRule rule;
        if (parse_ignore_line(line, &rule)) rules_.push_back(std::move(rule));
    }
}

IgnoreMatch IgnoreFile::match(std::string_view path, bool is_dir) const {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
        if (it->dir_only && !is_dir) continue;
        const std::string_view text = it->anchored ? path : name;
        if (may_match(*it, text) && (it->literal || glob_match(it->pattern, text))) {
            return it->negated ? IgnoreMatch::Whitelist : IgnoreMatch::Ignore;
        }
    }
    return IgnoreMatch::None;
}

}  // namespace vestigo::discover
