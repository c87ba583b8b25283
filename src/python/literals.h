#pragma once
// Decoding of literal text the lexer delimits: string tokens, f-string literal pieces and
// non-ASCII identifiers. Offsets in errors are absolute offsets into the source.

#include <optional>
#include <string>
#include <string_view>

#include "python/syntax_error.h"
#include "python/token.h"

namespace vestigo::py {

/// Decodes one String token (prefix, quotes and body) of `source` into `out`, replacing its
/// contents. For str the value is UTF-8, with lone surrogates (from \ud800 escapes) encoded
/// as three-byte sequences; for bytes it is the raw byte values. Sets `is_bytes`.
/// Fails on what CPython rejects (a non-ASCII character in bytes, a truncated \x, \u or \U
/// escape, an unknown \N{...} name, a code point above U+10FFFF); an unknown escape such
/// as "\d" is kept verbatim, as CPython does with only a warning.
std::optional<SyntaxError> decode_string_token(std::string_view source, Token token, std::string& out,
                                               bool& is_bytes);

/// Decodes one FStringMiddle token: "{{" and "}}" become single braces, escapes are decoded
/// unless the f-string's prefix was raw. Appends to `out`.
std::optional<SyntaxError> decode_fstring_middle(std::string_view source, Token token, bool raw,
                                                 std::string& out);

/// The NFKC normal form of an identifier, as CPython stores names written with non-ASCII
/// characters. ASCII input is returned unchanged.
std::string normalize_identifier(std::string_view name);

}  // namespace vestigo::py
