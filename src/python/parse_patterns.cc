// Patterns of match/case.
#include <string>

#include "python/parser_state.h"

namespace vestigo::py::detail {

using namespace ast;

/// patterns: open_sequence_pattern | pattern
/// open_sequence_pattern: maybe_star_pattern ',' maybe_sequence_pattern?
Pattern* Parser::parse_patterns() {
    // A comma, not brackets, decides the result here. `case x:` returns the pattern itself, while
    // `case x, y:` and even `case x,:` build a MatchSequence. Brackets are dealt with in
    // parse_closed_pattern.
    std::uint32_t start = here();
    Pattern* first = at(TokenKind::Star) ? parse_star_pattern() : parse_pattern();
    if (!first) return nullptr;
    if (!at(TokenKind::Comma)) {
        // A starred item has meaning only inside a sequence, so `case *rest:` is rejected while
        // `case *rest,:` goes on to the list below.
        if (first->kind == PatternKind::MatchStar) return fail_syntax();
        return first;
    }
    std::size_t m = scratch_.mark();
    scratch_.push(first);
    while (eat(TokenKind::Comma)) {
        // After a trailing comma the header may end at `:` or move on to its `if` guard. Without
        // this test the loop would demand another pattern there.
        if (at(TokenKind::Colon) || at(TokenKind::If)) break;
        Pattern* p = at(TokenKind::Star) ? parse_star_pattern() : parse_pattern();
        if (!p) return nullptr;
        scratch_.push(p);
    }
    auto patterns = scratch_.take<Pattern*>(arena_, m);
    auto* s = make<MatchSequence>(PatternKind::MatchSequence, start);
    s->patterns = patterns;
    return s;
}

/// pattern: as_pattern | or_pattern
/// as_pattern: or_pattern 'as' pattern_capture_target
Pattern* Parser::parse_pattern() {
    // Patterns nest through this method, so deeply nested input recurses deeply. When the guard
    // refuses, the parse ends with nullptr like other failures.
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    std::uint32_t start = here();
    // The alternatives are read before `as` is looked for, so `as` binds more loosely than `|`: `1
    // | 2 as n` becomes a MatchAs named n around a MatchOr of 1 and 2.
    Pattern* p = parse_or_pattern();
    if (!p) return nullptr;
    if (!at(TokenKind::As)) return p;
    bump();
    if (!at(TokenKind::Name)) return fail("invalid pattern target", here());
    Token name = bump();
    if (text(name) == "_") return fail("cannot use '_' as a target", name.start);
    // The target must be a plain name. In `as a.b`, `as f(` or `as k=` the name has already been
    // consumed, so the error is placed at name.start and not at the current token.
    if (at(TokenKind::Dot) || at(TokenKind::LeftParen) || at(TokenKind::Equal))
        return fail("invalid pattern target", name.start);
    auto* a = make<MatchAs>(PatternKind::MatchAs, start);
    a->pattern = p;
    a->name = identifier(name);
    return a;
}

/// or_pattern: '|'.closed_pattern+
Pattern* Parser::parse_or_pattern() {
    // A lone alternative is returned unwrapped, so a MatchOr holds at least two patterns. `1 | 2 |
    // 3` gives one flat node with three entries, not nested pairs. An `as` inside an alternative
    // needs parentheses, because the alternatives are closed patterns.
    std::uint32_t start = here();
    Pattern* first = parse_closed_pattern();
    if (!first || !at(TokenKind::VerticalBar)) return first;
    std::size_t m = scratch_.mark();
    scratch_.push(first);
    while (eat(TokenKind::VerticalBar)) {
        Pattern* p = parse_closed_pattern();
        if (!p) return nullptr;
        scratch_.push(p);
    }
    auto patterns = scratch_.take<Pattern*>(arena_, m);
    auto* o = make<MatchOr>(PatternKind::MatchOr, start);
    o->patterns = patterns;
    return o;
}

/// star_pattern: '*' pattern_capture_target | '*' wildcard_pattern
Pattern* Parser::parse_star_pattern() {
    // Callers must already have seen `*`, since the first token is consumed unchecked.
    std::uint32_t start = here();
    bump();
    if (!at(TokenKind::Name)) return fail_syntax();
    Token name = bump();
    auto* s = make<MatchStar>(PatternKind::MatchStar, start);
    // `*_` leaves the name unset, which tells a discarded remainder from a captured one.
    if (text(name) != "_") s->name = identifier(name);
    return s;
}

/// A literal usable as a value pattern or mapping key: signed_number, complex_number,
/// strings, or None/True/False (reported through `is_singleton`).
Expr* Parser::parse_literal_expression_for_pattern(bool& is_singleton, ConstantKind& singleton) {
    // Set before anything can fail, so callers may pass an uninitialised flag. `singleton` is
    // written only in the None/True/False case, and callers initialise it themselves.
    is_singleton = false;
    std::uint32_t start = here();
    switch (kind()) {
        case TokenKind::None:
        case TokenKind::True:
        case TokenKind::False: {
            is_singleton = true;
            Expr* c = parse_atom();
            if (c) singleton = c->as<Constant>()->value_kind;
            return c;
        }
        case TokenKind::String:
        case TokenKind::FStringStart: {
            // An f-string here is the compiler's to reject, not the parser's.
            return parse_strings();
        }
        case TokenKind::Minus:
        case TokenKind::Number: {
            Expr* real;
            // At most one minus sign is accepted, and it must be followed directly by a number:
            // `-1` passes, `--1` and `-x` do not.
            bool negative = eat(TokenKind::Minus);
            if (!at(TokenKind::Number)) return fail_syntax();
            real = parse_number(bump());
            if (negative) {
                auto* u = make<UnaryOp>(ExprKind::UnaryOp, start);
                u->op = UnaryOperator::USub;
                u->operand = real;
                real = u;
            }
            // A sign after the number can only start the imaginary part. `-1+2j` becomes a BinOp
            // Add whose left side is the negated 1 and whose right side is 2j, while `1+2` fails
            // because 2 is not imaginary.
            if (!at(TokenKind::Plus) && !at(TokenKind::Minus)) return real;
            Operator op = at(TokenKind::Plus) ? Operator::Add : Operator::Sub;
            // Looks beneath the UnaryOp, because the kind of number is stored on the Constant.
            // This is how both `1j+2j` and `-1j+2j` are refused.
            const Constant* real_number = negative ? real->as<UnaryOp>()->operand->as<Constant>() : real->as<Constant>();
            if (real_number->value_kind == ConstantKind::Complex)
                return fail("real number required in complex literal", real->start);
            bump();
            if (!at(TokenKind::Number)) return fail_syntax();
            Expr* imag = parse_number(bump());
            if (imag->as<Constant>()->value_kind != ConstantKind::Complex)
                return fail("imaginary number required in complex literal", imag->start);
            auto* b = make<BinOp>(ExprKind::BinOp, start);
            b->left = real;
            b->op = op;
            b->right = imag;
            return b;
        }
        default:
            return fail_syntax();
    }
}

/// closed_pattern: literal_pattern | capture_pattern | wildcard_pattern | value_pattern
///               | group_pattern | sequence_pattern | mapping_pattern | class_pattern
Pattern* Parser::parse_closed_pattern() {
    // Guarded separately from parse_pattern because parse_or_pattern and the bracketed forms come
    // back here at each level of nesting.
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    std::uint32_t start = here();
    switch (kind()) {
        case TokenKind::None:
        case TokenKind::True:
        case TokenKind::False:
        case TokenKind::String:
        case TokenKind::FStringStart:
        case TokenKind::Minus:
        case TokenKind::Number: {
            bool is_singleton;
            ConstantKind singleton{};
            Expr* value = parse_literal_expression_for_pattern(is_singleton, singleton);
            if (!value) return nullptr;
            // Python matches None, True and False by identity and other literals by equality, so
            // they get their own node, which keeps the constant's kind instead of the expression.
            if (is_singleton) {
                auto* s = make<MatchSingleton>(PatternKind::MatchSingleton, start);
                s->value = singleton;
                return s;
            }
            auto* v = make<MatchValue>(PatternKind::MatchValue, start);
            v->value = value;
            return v;
        }
        case TokenKind::Name: {
            Token first = bump();
            // A bare name binds and does not compare. `x` gives a MatchAs with a name and no inner
            // pattern, and `_` gives one with neither, the wildcard.
            if (!at(TokenKind::Dot) && !at(TokenKind::LeftParen)) {
                auto* a = make<MatchAs>(PatternKind::MatchAs, start);
                if (text(first) != "_") a->name = identifier(first);
                return a;
            }
            Expr* value = make_name(first, ExprContext::Load);
            // Builds the chain from the left: `a.b.c` is attribute c of (attribute b of a), and
            // each Attribute starts where the first name does.
            while (eat(TokenKind::Dot)) {
                if (!at(TokenKind::Name)) return fail_syntax();
                Identifier attr = identifier(bump());
                auto* a = make<Attribute>(ExprKind::Attribute, start);
                a->value = value;
                a->attr = attr;
                a->ctx = ExprContext::Load;
                value = a;
            }
            if (at(TokenKind::LeftParen)) return parse_class_pattern(value, start);
            // Reaching this point means at least one dot was read, so a name such as `Color.RED`
            // is compared as a value and not bound.
            auto* v = make<MatchValue>(PatternKind::MatchValue, start);
            v->value = value;
            return v;
        }
        case TokenKind::LeftParen: {
            bump();
            if (at(TokenKind::RightParen)) return parse_sequence_pattern(TokenKind::RightParen, start);
            Pattern* first = at(TokenKind::Star) ? parse_star_pattern() : parse_pattern();
            if (!first) return nullptr;
            // Only now is it clear that the parenthesis opens a sequence and not a group. The item
            // is pushed without a mark, and parse_sequence_pattern recognises it by the comma, so
            // that comma must stay unconsumed.
            if (at(TokenKind::Comma)) {
                scratch_.push(first);
                return parse_sequence_pattern(TokenKind::RightParen, start);
            }
            if (!expect(TokenKind::RightParen)) return nullptr;
            // `(x)` yields the inner pattern with no node for the group, so a star that no comma
            // turned into a sequence has nowhere to go: `(*x)` fails, `(*x,)` is accepted.
            if (first->kind == PatternKind::MatchStar) return fail_syntax();
            return first;
        }
        case TokenKind::LeftBracket:
            bump();
            return parse_sequence_pattern(TokenKind::RightBracket, start);
        case TokenKind::LeftBrace:
            return parse_mapping_pattern();
        default:
            return fail_syntax();
    }
}

/// The rest of a sequence pattern up to `closer`. A `(` group that turned out to be a
/// sequence has already pushed its first item onto the scratch list.
Pattern* Parser::parse_sequence_pattern(TokenKind closer, std::uint32_t start) {
    std::size_t m = scratch_.mark();
    // For `(a, b)` with the list empty before `a`, the mark is 1 on entry and m drops to 0, so the
    // final take includes `a`. `()` stands at its closer instead of a comma and keeps m as it is.
    if (closer == TokenKind::RightParen && at(TokenKind::Comma)) --m;  // the pushed first item
    // False only when the first item was handed over, in which case the loop starts by eating its
    // comma.
    bool need_item = scratch_.mark() == m;
    for (;;) {
        if (need_item) {
            // Accepts both an empty sequence and a trailing comma, as in `[]` and `[a,]`.
            if (at(closer)) break;
            Pattern* p = at(TokenKind::Star) ? parse_star_pattern() : parse_pattern();
            if (!p) return nullptr;
            scratch_.push(p);
        }
        need_item = true;
        if (!eat(TokenKind::Comma)) break;
    }
    if (!expect(closer)) return nullptr;
    auto patterns = scratch_.take<Pattern*>(arena_, m);
    auto* s = make<MatchSequence>(PatternKind::MatchSequence, start);
    s->patterns = patterns;
    return s;
}

/// mapping_pattern: '{' [items] [double_star_pattern] '}'
/// key_value_pattern: (literal_expr | attr) ':' pattern
Pattern* Parser::parse_mapping_pattern() {
    std::uint32_t start = here();
    bump();
    // Keys gather in one scratch list and value patterns in the other. Both are pushed together
    // once an entry is complete, so keys[i] belongs to patterns[i].
    std::size_t m = scratch_.mark();
    std::size_t m2 = scratch2_.mark();
    Identifier rest;
    while (!at(TokenKind::RightBrace)) {
        // `**rest` must come last: `{**rest,}` is fine, but any further entry after it fails here.
        if (!rest.empty()) return fail_syntax();
        if (eat(TokenKind::DoubleStar)) {
            if (!at(TokenKind::Name)) return fail_syntax();
            Token name = bump();
            if (text(name) == "_") return fail_syntax();
            rest = identifier(name);
        } else {
            Expr* key;
            if (at(TokenKind::Name)) {
                std::uint32_t key_start = here();
                Expr* value = make_name(bump(), ExprContext::Load);
                // A key must be a value to look up, so a bare name is refused and `Color.RED` is
                // allowed.
                if (!at(TokenKind::Dot)) return fail_syntax();
                while (eat(TokenKind::Dot)) {
                    if (!at(TokenKind::Name)) return fail_syntax();
                    Identifier attr = identifier(bump());
                    auto* a = make<Attribute>(ExprKind::Attribute, key_start);
                    a->value = value;
                    a->attr = attr;
                    a->ctx = ExprContext::Load;
                    value = a;
                }
                key = value;
            } else {
                bool is_singleton;
                ConstantKind singleton{};
                key = parse_literal_expression_for_pattern(is_singleton, singleton);
                if (!key) return nullptr;
            }
            if (!expect(TokenKind::Colon)) return nullptr;
            Pattern* p = parse_pattern();
            if (!p) return nullptr;
            scratch_.push(key);
            scratch2_.push(p);
        }
        if (!eat(TokenKind::Comma)) break;
    }
    if (!expect(TokenKind::RightBrace)) return nullptr;
    auto keys = scratch_.take<Expr*>(arena_, m);
    auto patterns = scratch2_.take<Pattern*>(arena_, m2);
    auto* mp = make<MatchMapping>(PatternKind::MatchMapping, start);
    mp->keys = keys;
    mp->patterns = patterns;
    mp->rest = rest;
    return mp;
}

/// class_pattern: name_or_attr '(' [positional_patterns ','?] [keyword_patterns ','?] ')'
Pattern* Parser::parse_class_pattern(Expr* cls, std::uint32_t start) {
    bump();  // (
    std::size_t m = scratch_.mark();
    std::size_t m2 = scratch2_.mark();
    std::vector<Identifier> attrs;
    while (!at(TokenKind::RightParen)) {
        // Looks one token ahead, because a name without `=` after it is a positional pattern, such
        // as the capture in `Point(x)`.
        if (at(TokenKind::Name) && kind(1) == TokenKind::Equal) {
            attrs.push_back(identifier(bump()));
            bump();
            Pattern* p = parse_pattern();
            if (!p) return nullptr;
            scratch2_.push(p);
        } else {
            // Remembered before parsing so that the ordering error points at the start of the
            // misplaced pattern. In `P(x=1, 2)` that is the 2.
            std::uint32_t item = here();
            Pattern* p = parse_pattern();
            if (!p) return nullptr;
            if (!attrs.empty()) return fail("positional patterns follow keyword patterns", item);
            scratch_.push(p);
        }
        if (!eat(TokenKind::Comma)) break;
    }
    if (!expect(TokenKind::RightParen)) return nullptr;
    auto* c = make<MatchClass>(PatternKind::MatchClass, start);
    c->cls = cls;
    // Positional and keyword patterns were kept apart while parsing: `P(1, y=2)` gives patterns
    // [1], kwd_attrs [y] and kwd_patterns [2], the last two matching by index.
    c->patterns = scratch_.take<Pattern*>(arena_, m);
    c->kwd_patterns = scratch2_.take<Pattern*>(arena_, m2);
    if (!attrs.empty()) {
        // The names sit in a local vector that dies on return, so they are copied into the arena
        // for the node to point at.
        c->kwd_attrs.data = arena_.copy_array(attrs.data(), attrs.size());
        c->kwd_attrs.size = static_cast<std::uint32_t>(attrs.size());
    }
    return c;
}

}  // namespace vestigo::py::detail
