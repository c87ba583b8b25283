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
            if (at_start) return false;
            at_start = true;
        } else if (at_start) {
            if (!identifier_start(c)) return false;
            at_start = false;
        } else if (!identifier_byte(c)) {
            return false;
        }
    }
    return !at_start;
}

bool is_dotted_path(std::string_view text) {
    bool separated = false;
    bool colon = false;
    bool at_start = true;  // of a name: the next byte must start an identifier
    for (const char c : text) {
        if (c == '.' || c == ':') {
            if (at_start) return false;
            if (c == ':') {
                if (colon) return false;
                colon = true;
            }
            separated = true;
            at_start = true;
        } else if (at_start) {
            if (!identifier_start(c)) return false;
            at_start = false;
        } else if (!identifier_byte(c)) {
            return false;
        }
    }
    return separated && !at_start;
}

std::string_view identifier_prefix(std::string_view text) {
    if (text.empty() || !identifier_start(text[0])) return {};
    std::size_t end = 1;
    while (end < text.size() && identifier_byte(text[end])) ++end;
    return text.substr(0, end);
}

}  // namespace vestigo
