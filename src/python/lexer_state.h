#pragma once
// The lexer's private state, shared by the files that implement it (lexer.cc for the
// main loop, indentation and operators, lexer_numbers.cc, lexer_strings.cc). Not part of
// the front end's interface.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/lexer.h"

namespace vestigo::py {

/// One f-string being lexed. While `in_middle` is set the lexer reads literal text; it
/// switches to ordinary tokens for each replacement field and back when the field closes.
struct FStringMode {
    std::uint32_t start = 0;         // offset of the prefix
    char quote = '"';
    std::uint8_t quote_size = 1;     // 1 or 3
    bool raw = false;
    bool in_middle = true;           // reading literal text (or a format spec)
    bool in_format_spec = false;     // the literal text is a format spec
    int bracket_depth = 0;           // brackets open inside this f-string's fields
    int expr_start_depth = -1;       // bracket depth where the innermost field began; -1: none
};

struct Lexer::State {
    static constexpr int kEof = -1;

    struct Bracket {
        char open;
        std::uint32_t offset;
    };

    std::string_view src;
    std::uint32_t size = 0;
    std::uint32_t pos = 0;
    bool checked = false;            // the whole-text checks ran
    bool at_line_start = true;
    bool line_has_tokens = false;    // a NEWLINE is owed before the end
    int pending = 0;                 // >0: INDENTs to emit, <0: DEDENTs to emit
    std::uint32_t pending_at = 0;

    int indent_top = 0;
    std::uint32_t indents[MAX_INDENT + 1] = {};
    std::uint32_t alt_indents[MAX_INDENT + 1] = {};

    int depth = 0;
    Bracket brackets[MAX_BRACKET_DEPTH] = {};

    int mode_count = 0;
    FStringMode modes[MAX_FSTRING_NESTING] = {};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fstring_comments;

    std::optional<SyntaxError> error;
    bool finished = false;
    Token final_token;

    explicit State(std::string_view source);

    Token lex();
    Token lex_normal();
    Token lex_fstring_middle();
    Token lex_name_or_string();
    Token lex_number();
    Token lex_string(std::uint32_t start, std::uint32_t quote_at);
    Token lex_fstring_start(std::uint32_t start, std::uint32_t quote_at, bool raw);
    Token lex_operator();

    /// Handles the indentation of a new line; sets `blank` for lines without tokens.
    /// Returns false after recording an error.
    bool scan_indentation(bool& blank);

    int at(std::uint32_t offset) const {
        return offset < size ? static_cast<unsigned char>(src[offset]) : kEof;
    }
    /// Length of the line break at `offset` ("\n", "\r\n" or a lone "\r"), 0 if none.
    std::uint32_t line_break_at(std::uint32_t offset) const {
        if (offset >= size) return 0;
        if (src[offset] == '\n') return 1;
        if (src[offset] == '\r') return (offset + 1 < size && src[offset + 1] == '\n') ? 2 : 1;
        return 0;
    }
    /// Offset of the first line end ("\n" or "\r") at or after `offset`, or the text's size.
    std::uint32_t line_end_from(std::uint32_t offset) const;
    /// One-based number of the line holding `offset`, for messages.
    std::uint32_t line_number(std::uint32_t offset) const;
    FStringMode* fstring() { return mode_count > 0 ? &modes[mode_count - 1] : nullptr; }

    Token make(TokenKind kind, std::uint32_t start, std::uint32_t end, std::uint8_t flags = 0) {
        return Token{kind, flags, start, end};
    }
    Token fail(std::string message, std::uint32_t offset);
};

}  // namespace vestigo::py
