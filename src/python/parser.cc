/*
 * Feeds the lexer's tokens to the parsing rules and turns a source text into a ParsedModule or a
 * SyntaxError. parse_module() creates the arena and the parser, then parse_file() gathers
 * statements until EndMarker. Rules read through tok(), which calls fill() when the window runs
 * short, and report through fail(), where the first recorded error wins until reset() clears it.
 */
#include "python/parser.h"

#include <cassert>

#include "python/literals.h"
#include "python/parser_state.h"

namespace vestigo::py {
namespace detail {

Parser::Parser(std::string_view source, Arena& arena) : src_(source), lexer_(source), arena_(arena) {
    window_.reserve(256);
}

void Parser::fill(std::size_t index) {
    while (window_.size() <= index) {
        // bump() does not consume EndMarker or Error, so once read such a token stays last in the
        // window and the lexer is not asked again.
        if (!window_.empty() &&
            (window_.back().kind == TokenKind::EndMarker || window_.back().kind == TokenKind::Error)) {
            // Past the end the stream repeats its last token; callers stop on it.
            window_.push_back(window_.back());
            continue;
        }
        window_.push_back(lexer_.next());
    }
}

std::nullptr_t Parser::fail(std::string message, std::uint32_t offset) {
    if (error_) return nullptr;
    if (tok().kind == TokenKind::Error && lexer_.error()) {
        // The parser stopped on the lexer's failure: its message is the precise one.
        error_ = *lexer_.error();
    } else {
        error_ = SyntaxError{std::move(message), offset};
    }
    return nullptr;
}

std::nullptr_t Parser::fail_syntax() {
    const Token& t = tok();
    if (t.kind == TokenKind::Indent) return fail("unexpected indent", t.start);
    if (t.kind == TokenKind::Dedent) return fail("unindent does not match any outer indentation level", t.start);
    return fail("invalid syntax", t.start);
}

bool Parser::expect(TokenKind k) {
    if (eat(k)) return true;
    if (at(TokenKind::Error)) {
        fail_syntax();
        return false;
    }
    // A kind with no spelling is shown by its name.
    std::string message = "expected '";
    message += token_kind_spelling(k).empty() ? token_kind_name(k) : token_kind_spelling(k);
    message += "'";
    if (k == TokenKind::Indent) message = "expected an indented block";
    fail(std::move(message), here());
    return false;
}

ast::Identifier Parser::identifier(const Token& t) {
    std::string_view raw = t.text(src_);
    // Without the flag no normalization is needed, and the name stays a view into the source. A
    // changed spelling lives in a local string, so it must be copied into the arena.
    if (!(t.flags & token_flags::NON_ASCII_NAME)) return raw;
    std::string normal = normalize_identifier(raw);
    if (normal == raw) return raw;
    return arena_.copy_string(normal);
}

ast::Name* Parser::make_name(const Token& t, ast::ExprContext ctx) {
    auto* n = arena_.make<ast::Name>();
    n->kind = ast::ExprKind::Name;
    n->start = t.start;
    n->end = t.end;
    n->id = identifier(t);
    n->ctx = ctx;
    return n;
}

ast::Module* Parser::parse_file() {
    auto* module = arena_.make<ast::Module>();
    std::size_t m = scratch_.mark();
    while (!at(TokenKind::EndMarker)) {
        if (at(TokenKind::Newline)) {  // a lone NEWLINE (e.g. after a line continuation)
            bump();
            continue;
        }
        // trim_window() sets pos_ back to 0, so progress is measured on consumed_, which bump()
        // raises and reset() leaves alone.
        std::size_t before = consumed_;
        if (!parse_statement(scratch_)) return nullptr;
        assert(consumed_ != before);
        (void)before;
    }
    if (failed()) return nullptr;
    module->body = scratch_.take<ast::Stmt*>(arena_, m);
    return module;
}

}  // namespace detail

ParseResult parse_module(std::string_view source) {
    // Token and node offsets are 32-bit, so the largest accepted size, 0xFFFFFFFF, still fits as
    // an end offset.
    if (source.size() > 0xFFFFFFFFu) return SyntaxError{"source is larger than 4 GiB", 0};
    auto arena = std::make_unique<Arena>();
    detail::Parser parser(source, *arena);
    ast::Module* module = parser.parse_file();
    if (!module || parser.error()) {
        if (!parser.error()) return SyntaxError{"invalid syntax", 0};
        return std::move(*parser.error());
    }
    // Moving the unique_ptr does not move the Arena itself, so `module` keeps pointing at a live
    // node.
    return ParsedModule(std::move(arena), module);
}

}  // namespace vestigo::py
