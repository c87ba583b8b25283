/*
 * Checks names byte by byte against explicit ASCII ranges, so the locale plays no part and any
 * byte of a non-ASCII character is refused.
 */
#include "base/identifiers.h"

namespace vestigo {
namespace {

bool identifier_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool identifier_byte(char c) { return identifier_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

bool is_plain_identifier(std::string_view text) {
    if (text.empty() || !identifier_start(text[0])) return false;
    for (const char c : text) {
        if (!identifier_byte(c)) return false;
    }
    return true;
}

bool is_dotted_name(std::string_view text) {
    bool at_start = true;  // of a name: the next byte must start an identifier
    for (const char c : text) {
        if (c == '.') {
            // A dot with no name before it, as in `.a` or `a..b`.
            if (at_start) return false;
            at_start = true;
        } else if (at_start) {
            if (!identifier_start(c)) return false;
            at_start = false;
        } else if (!identifier_byte(c)) {
            return false;
        }
    }
    // Still true for empty text and after a trailing dot, as in `a.`.
    return !at_start;
}

bool is_dotted_path(std::string_view text) {
    // `a.b.c`, or `a.b:c` with one colon between two dotted names.
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        // A second colon falls in the right half, where no name admits it, so `a:b:c` fails.
        return is_dotted_name(text.substr(0, colon)) && is_dotted_name(text.substr(colon + 1));
    }
    return text.find('.') != std::string_view::npos && is_dotted_name(text);
}

std::string_view identifier_prefix(std::string_view text) {
    if (text.empty() || !identifier_start(text[0])) return {};
    std::size_t end = 1;
    while (end < text.size() && identifier_byte(text[end])) ++end;
    // A view into the caller's text, valid only as long as that is: `do_%s` gives `do_`.
    return text.substr(0, end);
}

}  // namespace vestigo
