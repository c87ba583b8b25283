#pragma once
// The tokenizer: pulled one token at a time by the parser, it turns Python source into the
// token stream CPython 3.13's tokenizer produces for the parser (comments and non-logical
// line breaks are dropped; NEWLINE, INDENT and DEDENT are synthesised; f-strings arrive as
// FStringStart, FStringMiddle pieces, the tokens of each replacement field, FStringEnd).
//
// The lexer knows nothing of where the text came from. A UTF-8 byte-order mark at offset 0
// is skipped. The first problem ends the stream: next() returns an Error token from then on
// and error() says what went wrong.

#include <optional>
#include <string_view>

#include "python/syntax_error.h"
#include "python/token.h"

namespace vestigo::py {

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

private:
    struct State;
    State* state_;
};

}  // namespace vestigo::py
