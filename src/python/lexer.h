#pragma once
// The tokenizer: pulled one token at a time by the parser, it turns Python source into the
// token stream CPython 3.13's tokenizer produces for the parser (comments and non-logical
// line breaks are dropped; NEWLINE, INDENT and DEDENT are synthesised; f-strings arrive as
// FStringStart, FStringMiddle pieces, the tokens of each replacement field, FStringEnd).
//
// The lexer knows nothing of where the text came from. A UTF-8 byte-order mark at offset 0
// is skipped. The first problem ends the stream: next() returns an Error token from then on
// and error() says what went wrong.
//
// Ranges: NEWLINE covers the line break ("\n", "\r\n" or "\r"), or is empty at the end of a
// text whose last line has no break; INDENT and DEDENT are empty, at the first token of the
// line (DEDENTs at the end of the text sit at its end). FStringMiddle tokens are never
// empty: an empty format spec ("{x:}") is a Colon directly followed by RightBrace. A
// literal run keeps doubled braces ("{{"); decode_fstring_middle undoubles them.
// Non-ASCII names carry token_flags::NON_ASCII_NAME.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "python/syntax_error.h"
#include "python/token.h"

namespace vestigo::py {

/// Indentation levels beyond this fail with "too many levels of indentation".
inline constexpr int MAX_INDENT = 100;
/// Open brackets beyond this fail with "too many nested parentheses".
inline constexpr int MAX_BRACKET_DEPTH = 200;
/// F-strings nested this deep (counting the text around them) fail with "too many nested
/// f-strings".
inline constexpr int MAX_FSTRING_NESTING = 150;
/// Replacement fields nested inside format specs this deep fail with "f-string: expressions
/// nested too deeply".
inline constexpr int MAX_FSTRING_EXPR_NESTING = 3;

class Lexer {
public:
    /// `source` must outlive the lexer and be at most 4 GiB.
    explicit Lexer(std::string_view source);
    ~Lexer();
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    /// The next token. After EndMarker or Error, returns the same kind again.
    Token next();

    /// Set once an Error token was returned.
    const std::optional<SyntaxError>& error() const;

    /// The comments met so far inside f-string replacement fields, as [start, end) byte
    /// ranges without their line break: the debug text of `f"{x = # why\n}"` leaves them out.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& fstring_comments() const;

private:
    struct State;
    State* state_;
};

}  // namespace vestigo::py
