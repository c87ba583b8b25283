#include "fix/token_layout.h"

#include <algorithm>

#include "python/lexer.h"

namespace vestigo {

using py::Token;
using py::TokenKind;

std::optional<std::vector<Token>> tokenize(std::string_view text) {
    py::Lexer lexer(text);
    std::vector<Token> tokens;
    for (;;) {
        Token token = lexer.next();
        if (token.kind == TokenKind::Error) return std::nullopt;
        tokens.push_back(token);
        if (token.kind == TokenKind::EndMarker) return tokens;
    }
}

namespace {

bool ends_logical_line(TokenKind kind) {
    return kind == TokenKind::Newline || kind == TokenKind::Indent || kind == TokenKind::Dedent;
}

/// Index of the first token of the logical line holding token `i`.
std::size_t logical_line_begin(std::span<const Token> tokens, std::size_t i) {
    while (i > 0 && !ends_logical_line(tokens[i - 1].kind)) --i;
    return i;
}

}  // namespace

std::uint32_t decorated_start(std::span<const Token> tokens, std::uint32_t span_start) {
    auto at = std::lower_bound(tokens.begin(), tokens.end(), span_start,
                               [](const Token& token, std::uint32_t offset) { return token.start < offset; });
    if (at == tokens.end() || at->start != span_start) return span_start;
    std::size_t first = static_cast<std::size_t>(at - tokens.begin());
    // Decorators are whole logical lines beginning with "@" right before the definition
    // (comments between them are not tokens); a multi-line decorator is one logical line.
    while (first > 0 && tokens[first - 1].kind == TokenKind::Newline) {
        const std::size_t line = logical_line_begin(tokens, first - 1);
        if (tokens[line].kind != TokenKind::At) break;
        first = line;
    }
    return tokens[first].start;
}

std::vector<ByteSpan> string_spans(std::span<const Token> tokens) {
    std::vector<ByteSpan> spans;
    int fstring_depth = 0;
    std::uint32_t fstring_start = 0;
    for (const Token& token : tokens) {
        switch (token.kind) {
            case TokenKind::String:
                if (fstring_depth == 0) spans.push_back({token.start, token.end});
                break;
            case TokenKind::FStringStart:
                if (fstring_depth++ == 0) fstring_start = token.start;
                break;
            case TokenKind::FStringEnd:
                if (fstring_depth > 0 && --fstring_depth == 0) spans.push_back({fstring_start, token.end});
                break;
            default:
                break;
        }
    }
    return spans;
}

std::vector<EmptyBlock> empty_blocks(std::string_view text, std::span<const Token> tokens) {
    std::vector<EmptyBlock> blocks;
    // A ":" that ends a logical line only ever opens a block; the block is empty when no
    // INDENT follows the line.
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Colon || tokens[i + 1].kind != TokenKind::Newline) continue;
        if (tokens[i + 2].kind == TokenKind::Indent) continue;
        std::size_t next = i + 2;
        while (next + 1 < tokens.size() && tokens[next].kind == TokenKind::Dedent) ++next;
        EmptyBlock block;
        block.header_first = tokens[logical_line_begin(tokens, i)].start;
        std::uint32_t line = block.header_first;
        while (line > 0 && text[line - 1] != '\n' && text[line - 1] != '\r') --line;
        // A byte-order mark opens the first line but is no part of its indentation.
        if (line == 0 && text.starts_with("\xEF\xBB\xBF")) line = 3;
        block.header_indent_start = line;
        block.colon_end = tokens[i].end;
        block.next_start = tokens[next].start;
        blocks.push_back(block);
    }
    return blocks;
}

}  // namespace vestigo
