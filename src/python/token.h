#pragma once
// A token is a kind and a byte range into the source; its text is sliced on demand.

#include <cstdint>
#include <string_view>

namespace vestigo::py {

enum class TokenKind : std::uint8_t {
#define TOKEN(name, spelling) name,
#include "python/token_kinds.def"
#undef TOKEN
};

/// The enumerator's name, e.g. "LeftParen" (for dumps and messages).
std::string_view token_kind_name(TokenKind kind);
/// The fixed spelling of an operator or keyword kind, e.g. "(" or "def"; empty otherwise.
std::string_view token_kind_spelling(TokenKind kind);

namespace token_flags {
/// A Name token holding non-ASCII characters: its identifier must be NFKC-normalised.
inline constexpr std::uint8_t NON_ASCII_NAME = 1;
}  // namespace token_flags

struct Token {
    TokenKind kind = TokenKind::EndMarker;
    std::uint8_t flags = 0;
    std::uint32_t start = 0;  // byte offset of the first byte
    std::uint32_t end = 0;    // byte offset just past the last byte

    std::string_view text(std::string_view source) const { return source.substr(start, end - start); }
};

}  // namespace vestigo::py
