/*
 * Matches a whole path against a glob pattern in which only "**" standing as a full component
 * crosses "/". One recursive function walks pattern and text in step, hands bracket classes to a
 * helper, and at a star tries the rest of the pattern at each later text position. Its outcome
 * tells the enclosing star whether moving on can still help. Matching is by byte and
 * case-sensitive, so "?" takes one byte of a multi-byte UTF-8 character.
 */
#include "discover/glob.h"

#include <cctype>
#include <cstddef>
#include <cstring>

namespace vestigo::discover {
namespace {

// Three outcomes beyond a plain miss let the star loops give up early instead of trying
// every split: once the text is exhausted no longer text will help (AbortAll), and once a
// single `*` would have to cross "/" only an enclosing `**` can still succeed
// (AbortToStarStar). This keeps matching polynomial on patterns like "*a*a*a*b".
enum class Outcome { Match, NoMatch, AbortAll, AbortToStarStar };

// `c` is unsigned because the ctype functions are undefined for negative values other than EOF. An
// unknown class name matches nothing.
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
    // A hit does not end the loop, since the closing "]" must still be found.
    while (true) {
        if (i >= p.size()) return false;
        unsigned char pc = static_cast<unsigned char>(p[i]);
        // A "]" in first place is a literal: "[]a]" takes "]" or "a".
        if (pc == ']' && !first) break;
        first = false;
        // An escaped character is a literal, even "]", and may begin a range.
        if (pc == '\\') {
            if (++i >= p.size()) return false;
            pc = static_cast<unsigned char>(p[i]);
            if (c == pc) hit = true;
            prev = pc;
            have_prev = true;
            ++i;
            continue;
        }
        // A "-" is a range only between two ends; first or last in the class it is a literal.
        // `have_prev` is cleared afterwards, so "[a-c-e]" means a to c, "-" and "e".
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
        // Without a later ":]" the "[" falls through and counts as a literal.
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

// Recursion passes indices into the full pattern, not substrings, because the star case looks back
// at p[star - 1] to see whether a component starts there.
Outcome match(std::string_view p, std::size_t pi, std::string_view t, std::size_t ti) {
    while (pi < p.size()) {
        const char pc = p[pi];
        // Only a star can match the empty rest of the text.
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
                // Tested before the class is read, so that a negated one cannot take a slash
                // either: "a[!b]c" does not match "a/c".
                if (t[ti] == '/') return Outcome::NoMatch;
                std::size_t end = 0;
                bool matched = false;
                // An unclosed class can match at no position, so the stars outside need not try
                // further.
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
                            if (match(p, pi + 1, t, ti) == Outcome::Match) return Outcome::Match;
                        }
                    }
                }
                // A trailing star needs no loop: "*" takes the rest if it holds no slash, "**"
                // takes it whatever it holds.
                if (pi == p.size()) {
                    if (cross_slash) return Outcome::Match;
                    return t.find('/', ti) == std::string_view::npos ? Outcome::Match
                                                                     : Outcome::AbortToStarStar;
                }
                for (;; ++ti) {
                    if (ti > t.size()) return Outcome::AbortAll;
                    const Outcome r = match(p, pi, t, ti);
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
    // Leftover text is a plain miss, not an abort: for "*a" on "aa" the star must still move on by
    // one and match the second "a".
    return ti == t.size() ? Outcome::Match : Outcome::NoMatch;
}

}  // namespace

// Both ends are anchored, so "*.py" does not match "a/b.py", and an empty pattern matches only an
// empty path.
bool glob_match(std::string_view pattern, std::string_view path) {
    return match(pattern, 0, path, 0) == Outcome::Match;
}

}  // namespace vestigo::discover
