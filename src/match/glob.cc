#include "match/glob.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vestigo {
namespace {

// Three outcomes beyond a plain miss let the star loops give up early instead of trying
// every split: once the text is exhausted no longer text will help (AbortAll), and once a
// single `*` would have to cross "/" only an enclosing `**` can still succeed
// (AbortToStarStar). This keeps matching polynomial on patterns like "*a*a*a*b".
enum class Outcome { Match, NoMatch, AbortAll, AbortToStarStar };

bool posix_class(std::string_view name, unsigned char c) {
    if (name == "alnum") return std::isalnum(c);
    if (name == "alpha") return std::isalpha(c);
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return std::iscntrl(c);
    if (name == "digit") return std::isdigit(c);
    if (name == "graph") return std::isgraph(c);
    if (name == "lower") return std::islower(c);
    if (name == "print") return std::isprint(c);
    if (name == "punct") return std::ispunct(c);
    if (name == "space") return std::isspace(c);
    if (name == "upper") return std::isupper(c);
    if (name == "xdigit") return std::isxdigit(c);
    return false;
}

// Matches one character class starting just after "[" at p[i]. On success sets *end to the
// index after "]" and *matched. Returns false when the class is not closed.
bool match_class(std::string_view p, std::size_t i, unsigned char c, std::size_t* end, bool* matched) {
    bool negated = false;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
        negated = true;
        ++i;
    }
    bool hit = false;
    bool first = true;
    unsigned char prev = 0;
    bool have_prev = false;
    while (true) {
        if (i >= p.size()) return false;
        unsigned char pc = static_cast<unsigned char>(p[i]);
        if (pc == ']' && !first) break;
        first = false;
        if (pc == '\\') {
            if (++i >= p.size()) return false;
            pc = static_cast<unsigned char>(p[i]);
            if (c == pc) hit = true;
            prev = pc;
            have_prev = true;
            ++i;
            continue;
        }
        if (pc == '-' && have_prev && i + 1 < p.size() && p[i + 1] != ']') {
            unsigned char hi = static_cast<unsigned char>(p[i + 1]);
            i += 2;
            if (hi == '\\') {
                if (i >= p.size()) return false;
                hi = static_cast<unsigned char>(p[i]);
                ++i;
            }
            if (c >= prev && c <= hi) hit = true;
            have_prev = false;
            continue;
        }
        if (pc == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            const std::size_t close = p.find(":]", i + 2);
            if (close != std::string_view::npos) {
                if (posix_class(p.substr(i + 2, close - i - 2), c)) hit = true;
                i = close + 2;
                have_prev = false;
                continue;
            }
        }
        if (c == pc) hit = true;
        prev = pc;
        have_prev = true;
        ++i;
    }
    *end = i + 1;
    *matched = hit != negated;
    return true;
}

// One pattern against one path. The early exits keep single stars polynomial, but not
// several `**`: each may take any number of folders, and a pattern such as "**/a/**/a/**/b"
// against a deep path tried every way of sharing the folders out among them: one ignore
// line of thirty such components kept a walk busy for over a minute. What matching the
// rest of the pattern from a `**` at a given place in the path gives is therefore
// remembered; there are few such places in a pattern, so the memory is small.
class Matcher {
public:
    Matcher(std::string_view pattern, std::string_view path) : p(pattern), t(path) {}
    Outcome match(std::size_t pi, std::size_t ti);

private:
    Outcome remembered(std::size_t pi, std::size_t ti);

    const std::string_view p;
    const std::string_view t;
    // Per pattern position after a `**`: the outcome + 1 at each path position, 0 unknown.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> memo_;
};

Outcome Matcher::remembered(std::size_t pi, std::size_t ti) {
    std::size_t row = 0;
    while (row < memo_.size() && memo_[row].first != pi) ++row;
    if (row == memo_.size()) memo_.emplace_back(pi, std::vector<std::uint8_t>(t.size() + 1, 0));
    if (memo_[row].second[ti] != 0) return static_cast<Outcome>(memo_[row].second[ti] - 1);
    const Outcome r = match(pi, ti);
    // By index: matching may add rows and move the others.
    memo_[row].second[ti] = static_cast<std::uint8_t>(static_cast<int>(r) + 1);
    return r;
}

Outcome Matcher::match(std::size_t pi, std::size_t ti) {
    while (pi < p.size()) {
        const char pc = p[pi];
        if (ti >= t.size() && pc != '*') return Outcome::AbortAll;
        switch (pc) {
            case '\\': {
                if (pi + 1 >= p.size()) return Outcome::AbortAll;  // trailing lone backslash
                if (p[pi + 1] != t[ti]) return Outcome::NoMatch;
                pi += 2;
                ++ti;
                break;
            }
            case '?':
                if (t[ti] == '/') return Outcome::NoMatch;
                ++pi;
                ++ti;
                break;
            case '[': {
                if (t[ti] == '/') return Outcome::NoMatch;
                std::size_t end = 0;
                bool matched = false;
                if (!match_class(p, pi + 1, static_cast<unsigned char>(t[ti]), &end, &matched)) {
                    return Outcome::AbortAll;
                }
                if (!matched) return Outcome::NoMatch;
                pi = end;
                ++ti;
                break;
            }
            case '*': {
                const std::size_t star = pi;
                while (pi < p.size() && p[pi] == '*') ++pi;
                bool cross_slash = false;
                if (pi - star >= 2) {
                    const bool starts_component = star == 0 || p[star - 1] == '/';
                    const bool ends_component = pi == p.size() || p[pi] == '/';
                    if (starts_component && ends_component) {
                        cross_slash = true;
                        // "**/" may stand for no folder at all: try the rest after "/" here.
                        if (pi < p.size() && p[pi] == '/') {
                            if (remembered(pi + 1, ti) == Outcome::Match) return Outcome::Match;
                        }
                    }
                }
                if (pi == p.size()) {
                    if (cross_slash) return Outcome::Match;
                    return t.find('/', ti) == std::string_view::npos ? Outcome::Match
                                                                     : Outcome::AbortToStarStar;
                }
                for (;; ++ti) {
                    if (ti > t.size()) return Outcome::AbortAll;
                    const Outcome r = cross_slash ? remembered(pi, ti) : match(pi, ti);
                    if (r != Outcome::NoMatch) {
                        if (!cross_slash || r != Outcome::AbortToStarStar) return r;
                    }
                    if (ti >= t.size()) return Outcome::AbortAll;
                    if (!cross_slash && t[ti] == '/') return Outcome::AbortToStarStar;
                }
            }
            default:
                if (pc != t[ti]) return Outcome::NoMatch;
                ++pi;
                ++ti;
                break;
        }
    }
    return ti == t.size() ? Outcome::Match : Outcome::NoMatch;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view path) {
    // "**/**/" means no more than "**/", and each `**` costs a level of recursion when it
    // stands for no folder: runs of them are cut to one, so that no line of an ignore file
    // can exhaust the stack.
    if (pattern.find("**/**") == std::string_view::npos) return Matcher(pattern, path).match(0, 0) == Outcome::Match;
    std::string collapsed;
    collapsed.reserve(pattern.size());
    std::size_t at = 0;
    while (at < pattern.size()) {
        const bool component_start = at == 0 || pattern[at - 1] == '/';
        if (component_start && pattern.compare(at, 3, "**/") == 0 && collapsed.ends_with("**/") &&
            (collapsed.size() == 3 || collapsed[collapsed.size() - 4] == '/')) {
            at += 3;  // one more "**/" after a whole "**/"
            continue;
        }
        if (component_start && pattern.compare(at, 2, "**") == 0 && at + 2 == pattern.size() &&
            collapsed.ends_with("**/") && (collapsed.size() == 3 || collapsed[collapsed.size() - 4] == '/')) {
            collapsed.pop_back();  // "**/**" at the end is "**"
            break;
        }
        collapsed += pattern[at++];
    }
    return Matcher(collapsed, path).match(0, 0) == Outcome::Match;
}

}  // namespace vestigo
