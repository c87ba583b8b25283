// String literals and f-strings. A plain string is one token; an f-string is lexed with a
// mode stack: literal text (FStringMiddle) alternates with the ordinary tokens of each
// replacement field, and fields may hold further f-strings, even with the same quotes.

#include <array>
#include <string>

#include "python/lexer_state.h"

namespace vestigo::py {
namespace {

// Bytes a string body cannot simply skip: quotes, backslashes and line ends.
constexpr auto kStringSpecial = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'\'', '"', '\\', '\n', '\r'}) table[c] = true;
    return table;
}();

}  // namespace

Token Lexer::State::lex_string(std::uint32_t start, std::uint32_t quote_at) {
    const char quote = src[quote_at];
    std::uint32_t p = quote_at + 1;
    std::uint8_t quote_size = 1;
    if (at(p) == quote) {
        if (at(p + 1) != quote) {
            pos = p + 1;  // the empty string
            return make(TokenKind::String, start, pos);
        }
        quote_size = 3;
        p += 2;
    }
    for (;;) {
        while (p < size && !kStringSpecial[static_cast<unsigned char>(src[p])]) ++p;
        const int c = at(p);
        const bool line_end = c == '\n' || c == '\r';
        if (c == kEof || (quote_size == 1 && line_end)) {
            if (const FStringMode* mode = fstring(); mode && mode->quote == quote && mode->quote_size == quote_size) {
                // The enclosing f-string's own closing quote, reached inside a field.
                return fail("f-string: expecting '}'", start);
            }
            const std::uint32_t line = line_number(c == kEof && size > 0 ? size - 1 : p);
            if (quote_size == 3) {
                return fail("unterminated triple-quoted string literal (detected at line " + std::to_string(line) + ")",
                            start);
            }
            return fail("unterminated string literal (detected at line " + std::to_string(line) + ")", start);
        }
        if (c == quote) {
            if (quote_size == 1) {
                pos = p + 1;
                return make(TokenKind::String, start, pos);
            }
            if (at(p + 1) == quote && at(p + 2) == quote) {
                pos = p + 3;
                return make(TokenKind::String, start, pos);
            }
            ++p;
        } else if (c == '\\') {
            // The escaped character cannot end the string; an escaped "\r\n" is one break.
            ++p;
            if (p < size) p += line_break_at(p) == 2 ? 2 : 1;
        } else {
            ++p;
        }
    }
}

Token Lexer::State::lex_fstring_start(std::uint32_t start, std::uint32_t quote_at, bool raw) {
    if (mode_count + 1 >= MAX_FSTRING_NESTING) return fail("too many nested f-strings", start);
    const char quote = src[quote_at];
    const std::uint8_t quote_size = (at(quote_at + 1) == quote && at(quote_at + 2) == quote) ? 3 : 1;
    FStringMode& mode = modes[mode_count++];
    mode = FStringMode{};
    mode.start = start;
    mode.quote = quote;
    mode.quote_size = quote_size;
    mode.raw = raw;
    pos = quote_at + quote_size;
    return make(TokenKind::FStringStart, start, pos);
}

Token Lexer::State::lex_fstring_middle() {
    FStringMode& mode = modes[mode_count - 1];
    const std::uint32_t start = pos;
    bool in_named_escape = false;  // inside "\N{...}", whose braces are not a field

    // Ends the literal run at `pos` and lexes the replacement field that follows.
    auto enter_field = [&]() -> Token {
        mode.in_middle = false;
        mode.in_format_spec = false;
        if (pos > start) return make(TokenKind::FStringMiddle, start, pos);
        return lex_normal();
    };

    for (;;) {
        const bool in_format_spec = mode.in_format_spec && mode.expr_start_depth >= 0;
        const int c = at(pos);
        if (c == mode.quote && (mode.quote_size == 1 || (at(pos + 1) == c && at(pos + 2) == c))) {
            if (pos > start) return make(TokenKind::FStringMiddle, start, pos);
            pos += mode.quote_size;
            --mode_count;
            return make(TokenKind::FStringEnd, start, pos);
        }
        const bool line_end = c == '\n' || c == '\r';
        if (c == kEof || (line_end && mode.quote_size == 1)) {
            if (line_end && in_format_spec) {
                return fail("f-string: newlines are not allowed in format specifiers for single quoted f-strings",
                            pos);
            }
            const std::uint32_t line = line_number(c == kEof && size > 0 ? size - 1 : pos);
            if (mode.quote_size == 3) {
                return fail(
                    "unterminated triple-quoted f-string literal (detected at line " + std::to_string(line) + ")",
                    mode.start);
            }
            return fail("unterminated f-string literal (detected at line " + std::to_string(line) + ")", mode.start);
        }
        // In a triple-quoted f-string a line break inside a format spec is part of it.
        if (c == '{') {
            if (!in_format_spec && at(pos + 1) == '{') {
                pos += 2;
                continue;
            }
            if (++mode.expr_start_depth >= MAX_FSTRING_EXPR_NESTING) {
                return fail("f-string: expressions nested too deeply", pos);
            }
            return enter_field();
        }
        if (c == '}') {
            if (in_named_escape) {
                in_named_escape = false;
                ++pos;
                continue;
            }
            if (at(pos + 1) == '}' && !in_format_spec && mode.bracket_depth == 0) {
                pos += 2;
                continue;
            }
            // A lone '}': the end of a format spec, or an error the normal lexer reports.
            return enter_field();
        }
        if (c == '\\') {
            ++pos;
            const int escaped = at(pos);
            if (escaped == '{' || escaped == '}' || escaped == kEof) continue;
            if (!mode.raw && escaped == 'N' && at(pos + 1) == '{') {
                pos += 2;
                in_named_escape = true;
                continue;
            }
            pos += line_break_at(pos) == 2 ? 2 : 1;
            continue;
        }
        ++pos;
    }
}

}  // namespace vestigo::py
