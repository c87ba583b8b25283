// String literals: decoding, implicit concatenation and f-strings (JoinedStr and
// FormattedValue, as CPython builds them).
#include <algorithm>
#include <iterator>
#include <string>

#include "python/literals.h"
#include "python/parser_state.h"

namespace vestigo::py::detail {

using namespace ast;

namespace {

/// The body of a plain string token when it can be used as its own value: no prefix other
/// than u/U, no backslash and no carriage return (which the tokenizer would translate).
bool plain_body(std::string_view token, std::string_view& body) {
    std::size_t i = 0;
    while (i < token.size() && token[i] != '\'' && token[i] != '"') {
        if (token[i] != 'u' && token[i] != 'U') return false;
        ++i;
    }
    std::size_t quote = (token.size() - i >= 6 && token[i + 1] == token[i] && token[i + 2] == token[i]) ? 3 : 1;
    if (token.size() < i + 2 * quote) return false;
    body = token.substr(i + quote, token.size() - i - 2 * quote);
    return body.find_first_of("\\\r") == std::string_view::npos;
}

bool prefix_is_raw(std::string_view start_token) {
    for (char c : start_token) {
        if (c == 'r' || c == 'R') return true;
        if (c == '\'' || c == '"') break;
    }
    return false;
}

}  // namespace

/// strings: (FSTRING | STRING)+, adjacent literals concatenated into one Constant, or into
/// one JoinedStr when any of them is an f-string.
Expr* Parser::parse_strings() {
    std::uint32_t start = here();
    // Fast path: one plain string that needs no decoding.
    if (at(TokenKind::String) && kind(1) != TokenKind::String && kind(1) != TokenKind::FStringStart) {
        std::string_view body;
        if (plain_body(text(tok()), body)) {
            Token t = bump();
            auto* c = arena_.make<Constant>();
            c->kind = ExprKind::Constant;
            c->start = t.start;
            c->end = t.end;
            c->value_kind = ConstantKind::Str;
            c->value = body;
            return c;
        }
    }

    bool any_fstring = false;
    bool any_bytes = false;
    bool any_text = false;
    std::string pending;  // constant text not yet flushed into the JoinedStr
    std::uint32_t pending_start = start;
    std::size_t m = scratch_.mark();
    std::string piece;
    while (at(TokenKind::String) || at(TokenKind::FStringStart)) {
        if (at(TokenKind::String)) {
            Token t = bump();
            bool is_bytes = false;
            if (auto err = decode_string_token(src_, t, piece, is_bytes)) {
                if (!error_) error_ = std::move(*err);
                return nullptr;
            }
            (is_bytes ? any_bytes : any_text) = true;
            if (pending.empty()) pending_start = t.start;
            pending += piece;
        } else {
            any_fstring = true;
            any_text = true;
            if (!parse_fstring(m, pending, pending_start)) return nullptr;
        }
        if (any_bytes && any_text) return fail("cannot mix bytes and nonbytes literals", start);
    }
    if (!any_fstring) {
        scratch_.truncate(m);
        auto* c = make<Constant>(ExprKind::Constant, start);
        c->value_kind = any_bytes ? ConstantKind::Bytes : ConstantKind::Str;
        c->value = arena_.copy_string(pending);
        return c;
    }
    if (!pending.empty()) {
        auto* c = make<Constant>(ExprKind::Constant, pending_start);
        c->value_kind = ConstantKind::Str;
        c->value = arena_.copy_string(pending);
        scratch_.push(c);
    }
    auto values = scratch_.take<Expr*>(arena_, m);
    auto* j = make<JoinedStr>(ExprKind::JoinedStr, start);
    j->values = values;
    return j;
}

/// fstring: FSTRING_START fstring_middle* FSTRING_END. Literal text accumulates in
/// `pending`; each replacement field first flushes it as a Constant onto the list at
/// `values_mark`.
bool Parser::parse_fstring(std::size_t values_mark, std::string& pending, std::uint32_t& pending_start) {
    (void)values_mark;
    DepthGuard guard(*this);
    if (!guard.ok) return false;
    Token open = bump();
    bool raw = prefix_is_raw(text(open));
    for (;;) {
        if (at(TokenKind::FStringEnd)) {
            bump();
            return true;
        }
        if (at(TokenKind::FStringMiddle)) {
            Token t = bump();
            if (pending.empty()) pending_start = t.start;
            if (auto err = decode_fstring_middle(src_, t, raw, pending)) {
                if (!error_) error_ = std::move(*err);
                return false;
            }
            continue;
        }
        if (!at(TokenKind::LeftBrace)) {
            fail_syntax();
            return false;
        }
        // The field's own debug text is flushed together with the pending literal.
        Expr* field = parse_fstring_replacement_field({}, raw);
        if (!field) return false;
        if (!string_buffer_.empty()) {
            if (pending.empty()) pending_start = field->start;
            pending += string_buffer_;
            string_buffer_.clear();
        }
        if (!pending.empty()) {
            auto* c = arena_.make<Constant>();
            c->kind = ExprKind::Constant;
            c->start = pending_start;
            c->end = field->start;
            c->value_kind = ConstantKind::Str;
            c->value = arena_.copy_string(pending);
            scratch_.push(c);
            pending.clear();
        }
        scratch_.push(field);
    }
}

/// The source text of a debug field's expression, `=` and the spaces after it included,
/// without the comments inside it (their line breaks stay), as Python shows it.
std::string Parser::debug_text_between(std::uint32_t from, std::uint32_t to) const {
    std::string text;
    std::uint32_t at = from;
    // Comments come in text order; a field's are among the last ones met.
    const auto& comments = lexer_.fstring_comments();
    auto it = comments.end();
    while (it != comments.begin() && std::prev(it)->first >= from) --it;
    for (; it != comments.end() && it->first < to; ++it) {
        if (it->first < at) continue;
        text.append(src_.substr(at, it->first - at));
        at = std::min(it->second, to);
    }
    if (at < to) text.append(src_.substr(at, to - at));
    return text;
}

/// fstring_replacement_field: '{' annotated_rhs '='? ['!' NAME] [':' fstring_format_spec*] '}'
/// A `=` leaves the field's source text (up to the conversion, spec or '}') in
/// string_buffer_ for the caller to emit before the FormattedValue.
Expr* Parser::parse_fstring_replacement_field(std::string_view, bool raw) {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    Token open = bump();  // {
    Expr* value = at(TokenKind::Yield) ? parse_yield_expression() : parse_star_expressions();
    if (!value) return nullptr;
    bool debug = false;
    std::string debug_text;
    if (at(TokenKind::Equal)) {
        bump();
        debug = true;
        debug_text = debug_text_between(open.end, here());
    }
    int conversion = -1;
    if (at(TokenKind::Exclamation)) {
        Token bang = bump();
        if (!at(TokenKind::Name) || tok().start != bang.end) {
            return fail("f-string: invalid conversion character: expected 's', 'r', or 'a'", bang.end);
        }
        Token name = bump();
        std::string_view n = text(name);
        if (n != "s" && n != "r" && n != "a")
            return fail("f-string: invalid conversion character: expected 's', 'r', or 'a'", name.start);
        conversion = n[0];
    }
    Expr* spec = nullptr;
    if (at(TokenKind::Colon)) {
        bump();
        spec = parse_format_spec(raw);
        if (!spec) return nullptr;
    }
    if (!at(TokenKind::RightBrace)) {
        if (at(TokenKind::Error)) return fail_syntax();
        return fail("f-string: expecting '}'", here());
    }
    bump();
    if (debug && conversion == -1 && !spec) conversion = 'r';
    auto* f = make<FormattedValue>(ExprKind::FormattedValue, open.start);
    f->value = value;
    f->conversion = conversion;
    f->format_spec = spec;
    string_buffer_ = std::move(debug_text);
    return f;
}

/// fstring_format_spec: FSTRING_MIDDLE | fstring_replacement_field, up to the closing '}'
/// (not consumed). Returns the JoinedStr of the spec's pieces.
Expr* Parser::parse_format_spec(bool raw) {
    std::uint32_t start = here();
    std::size_t m = scratch_.mark();
    std::string pending;
    std::uint32_t pending_start = start;
    auto flush = [&](std::uint32_t end) {
        if (pending.empty()) return;
        auto* c = arena_.make<Constant>();
        c->kind = ExprKind::Constant;
        c->start = pending_start;
        c->end = end;
        c->value_kind = ConstantKind::Str;
        c->value = arena_.copy_string(pending);
        scratch_.push(c);
        pending.clear();
    };
    for (;;) {
        if (at(TokenKind::FStringMiddle)) {
            Token t = bump();
            if (pending.empty()) pending_start = t.start;
            if (auto err = decode_fstring_middle(src_, t, raw, pending)) {
                if (!error_) error_ = std::move(*err);
                return nullptr;
            }
        } else if (at(TokenKind::LeftBrace)) {
            Expr* field = parse_fstring_replacement_field({}, raw);
            if (!field) return nullptr;
            if (!string_buffer_.empty()) {
                if (pending.empty()) pending_start = field->start;
                pending += string_buffer_;
                string_buffer_.clear();
            }
            flush(field->start);
            scratch_.push(field);
        } else {
            break;
        }
    }
    flush(here());
    auto values = scratch_.take<Expr*>(arena_, m);
    auto* j = make<JoinedStr>(ExprKind::JoinedStr, start);
    j->values = values;
    return j;
}

}  // namespace vestigo::py::detail
