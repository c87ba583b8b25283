#pragma once
// Character-level helpers the lexer and the literal decoder share: UTF-8 decoding and
// validation, and the Unicode properties Python's identifier and printability rules use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestigo::py {

/// Byte offset of the first byte in `text` that is not part of a well-formed UTF-8 sequence
/// (overlong forms, surrogates and code points above U+10FFFF are ill-formed); nullopt if
/// the whole text is valid.
std::optional<std::uint32_t> find_invalid_utf8(std::string_view text);

/// Decodes the code point starting at `text[pos]`, which must be valid UTF-8, and advances
/// `pos` past it.
char32_t decode_utf8(std::string_view text, std::size_t& pos);

/// Appends `cp` as UTF-8; surrogates are written as three-byte sequences.
void append_utf8(std::string& out, char32_t cp);

bool is_xid_start(char32_t cp);
bool is_xid_continue(char32_t cp);
/// Python's notion of printable: not a control, format, surrogate, private-use, unassigned
/// or separator character, except the ASCII space.
bool is_printable(char32_t cp);

}  // namespace vestigo::py
