/*
 * Matches text against a pattern with two cursors and a single point of return, the latest `*`. On
 * a mismatch that star takes one more character and the comparison restarts right after it.
 */
#include "match/wildcard.h"

#include <cstddef>

namespace vestigo {
namespace {

// Length of the UTF-8 sequence that starts at `i`; a stray byte counts as one character so
// that malformed text still advances.
std::size_t char_length(std::string_view s, std::size_t i) {
    unsigned char lead = static_cast<unsigned char>(s[i]);
    std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    bool have_star = false;
    std::size_t star_p = 0, star_t = 0;
    for (;;) {
        if (p < pattern.size() && pattern[p] == '*') {
            ++p;
            star_p = p;
            star_t = t;
            have_star = true;
            continue;
        }
        bool mismatch;
        if (p == pattern.size()) {
            if (t == text.size()) return true;
            mismatch = true;
        } else {
            // Final even after a star: a longer star run would leave still less text for the rest
            // of the pattern.
            if (t == text.size()) return false;
            std::size_t pn = char_length(pattern, p), tn = char_length(text, t);
            mismatch = pattern.substr(p, pn) != text.substr(t, tn);
            if (!mismatch) {
                p += pn;
                t += tn;
                continue;
            }
        }
        if (!have_star) return false;
        if (star_t == text.size()) return false;
        // With "*ab" over "aab", "b" meets the second "a", so the star takes the first "a" and
        // "ab" then matches.
        star_t += char_length(text, star_t);
        t = star_t;
        p = star_p;
    }
}

}  // namespace vestigo
