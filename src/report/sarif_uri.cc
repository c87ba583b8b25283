#include "report/sarif_uri.h"

namespace vestigo {
namespace {

// pchar of RFC 3986 without ':' (a colon in the first segment would read as a scheme) and
// without '%' (a literal percent sign must itself be encoded), plus the segment separator.
bool is_uri_path_byte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~':                      // unreserved
        case '!': case '$': case '&': case '\'': case '(': case ')':  // sub-delims
        case '*': case '+': case ',': case ';': case '=':
        case '@': case '/':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string path_to_uri_reference(std::string_view path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri;
    uri.reserve(path.size());
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_uri_path_byte(c)) {
            uri += ch;
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 0xF];
        }
    }
    return uri;
}

}  // namespace vestigo
