#pragma once
// Runs the token-level front end over one text and checks what must hold for any input:
// the lexer ends with EndMarker or Error, every token lies inside the text in order, the
// stream is bounded by the text's length, and decoding every literal and name ends.
// Shared by the fuzz target and the regression test (header-only so the fuzz build needs
// nothing but the front-end library).

#include <string>
#include <string_view>
#include <vector>

#include "python/lexer.h"
#include "python/line_table.h"
#include "python/literals.h"

namespace vestigo::py {

/// Empty when every invariant holds, otherwise what broke.
inline std::string check_front_end(std::string_view source) {
    Lexer lexer(source);
    const LineTable lines(source);
    // Each non-empty token takes at least one byte; empty ones (INDENT, DEDENT, the final
    // NEWLINE) are bounded by the lines that carry them.
    const std::size_t max_tokens = 3 * source.size() + 8;
    std::vector<bool> raw_stack;
    std::string value;
    std::uint32_t last_start = 0;
    for (std::size_t count = 0;; ++count) {
        if (count > max_tokens) return "too many tokens: the lexer is not making progress";
        const Token token = lexer.next();
        if (token.start > token.end || token.end > source.size()) return "token outside the text";
        // An error may point back at its cause, such as a bracket never closed.
        if (token.start < last_start && token.kind != TokenKind::Error) return "tokens out of order";
        last_start = token.start;
        (void)lines.position(token.start);
        switch (token.kind) {
            case TokenKind::Error:
                if (!lexer.error()) return "Error token without an error";
                if (lexer.error()->offset > source.size()) return "error offset outside the text";
                if (lexer.next().kind != TokenKind::Error) return "the stream goes on after an error";
                return {};
            case TokenKind::EndMarker:
                if (lexer.error()) return "EndMarker with an error";
                if (lexer.next().kind != TokenKind::EndMarker) return "the stream goes on after EndMarker";
                return {};
            case TokenKind::String: {
                bool is_bytes = false;
                (void)decode_string_token(source, token, value, is_bytes);
                break;
            }
            case TokenKind::FStringStart: {
                const std::string_view prefix = token.text(source);
                raw_stack.push_back(prefix.find_first_of("rR") != std::string_view::npos);
                break;
            }
            case TokenKind::FStringMiddle:
                if (raw_stack.empty()) return "FStringMiddle outside an f-string";
                if (token.start == token.end) return "empty FStringMiddle";
                value.clear();
                (void)decode_fstring_middle(source, token, raw_stack.back(), value);
                break;
            case TokenKind::FStringEnd:
                if (raw_stack.empty()) return "FStringEnd outside an f-string";
                raw_stack.pop_back();
                break;
            case TokenKind::Name:
                if (token.flags & token_flags::NON_ASCII_NAME) (void)normalize_identifier(token.text(source));
                break;
            default:
                break;
        }
    }
}

}  // namespace vestigo::py
