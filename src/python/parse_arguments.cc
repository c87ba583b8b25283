// Call arguments, def and lambda parameters, and type parameters.
#include <vector>

#include "python/parser_state.h"

namespace vestigo::py::detail {

using namespace ast;

/// arguments: args [','] &')'  (precondition: '(' consumed; consumes the closing ')')
/// args: ','.(starred_expression | (assignment_expression | expression !':=') !'=')+ [',' kwargs]
///     | kwargs
/// A lone generator expression is allowed when `allow_genexp` (a call, not a class header).
bool Parser::parse_call_arguments(Span<Expr*>& args, Span<Keyword*>& keywords, bool allow_genexp) {
    // The '(' is one byte and was the last token consumed, so its offset is prev_end_ - 1. Only a
    // lone generator expression uses it, as that node's range takes in the call's own parentheses.
    std::uint32_t open = prev_end_ - 1;
    // Positional and starred arguments gather on scratch_, keywords and ** unpackings on
    // scratch2_. Arguments can hold further calls that push on the same stacks, so everything here
    // is measured from these two marks rather than from the bottom.
    std::size_t m = scratch_.mark();
    std::size_t m2 = scratch2_.mark();
    bool seen_keyword = false;
    bool seen_double_star = false;
    while (!at(TokenKind::RightParen)) {
        std::uint32_t start = here();
        if (at(TokenKind::Star)) {
            bump();
            Expr* value = parse_expression();
            if (!value) return false;
            // Only an earlier ** forbids a later *, so f(a=1, *b) passes and f(**k, *a) fails. The
            // test follows the parse of the value, so an error inside the value is reported first.
            if (seen_double_star) {
                fail("iterable argument unpacking follows keyword argument unpacking", start);
                return false;
            }
            auto* s = make<Starred>(ExprKind::Starred, start);
            s->value = value;
            scratch_.push(s);
        } else if (at(TokenKind::DoubleStar)) {
            bump();
            Expr* value = parse_expression();
            if (!value) return false;
            auto* k = make_located<Keyword>(start);
            k->value = value;
            scratch2_.push(k);
            seen_double_star = true;
        } else if (at(TokenKind::Name) && kind(1) == TokenKind::Equal) {
            // Two tokens of lookahead separate name=value from a positional argument that starts
            // with a name: f(a == b) has an EqEqual token in second place and goes to the
            // expression branch.
            Identifier name = identifier(bump());
            bump();
            Expr* value = parse_expression();
            if (!value) return false;
            auto* k = make_located<Keyword>(start);
            k->arg = name;
            k->value = value;
            scratch2_.push(k);
            seen_keyword = true;
        } else {
            Expr* e = parse_named_expression();
            if (!e) return false;
            if (at(TokenKind::For) || (at(TokenKind::Async) && kind(1) == TokenKind::For)) {
                // Evaluated before the clauses are parsed: no argument of either sort may precede
                // the generator. The RightParen test below adds that none may follow, so f(x for x
                // in y, 1) fails, and so does f(x for x in y,) with only a trailing comma.
                bool alone = allow_genexp && scratch_.mark() == m && scratch2_.mark() == m2;
                auto generators = parse_comprehension_clauses();
                if (failed()) return false;
                if (!alone || !at(TokenKind::RightParen)) {
                    fail("Generator expression must be parenthesized", e->start);
                    return false;
                }
                auto* g = make<GeneratorExp>(ExprKind::GeneratorExp, open);
                g->elt = e;
                g->generators = generators;
                // The closing ')' is the current token and not yet consumed, so the end is set by
                // hand to include it. For f(x for x in y) the node runs from 1 to 15.
                g->end = here() + 1;
                e = g;
            } else if (at(TokenKind::Equal)) {
                // NAME '=' was caught above, so the left side is something else here: f(1=2) gets
                // the first message, f(a.b=2) the second.
                if (e->kind == ExprKind::Constant) {
                    fail("cannot assign to " + std::string(describe(e)), e->start);
                } else {
                    fail("expression cannot contain assignment, perhaps you meant \"==\"?", e->start);
                }
                return false;
            }
            // Tested before seen_keyword because both can be set: f(a=1, **k, b) reports the
            // unpacking.
            if (seen_double_star) {
                fail("positional argument follows keyword argument unpacking", e->start);
                return false;
            }
            if (seen_keyword) {
                fail("positional argument follows keyword argument", e->start);
                return false;
            }
            scratch_.push(e);
        }
        if (!eat(TokenKind::Comma)) break;
    }
    if (!expect(TokenKind::RightParen)) return false;
    // take() moves the entries above the mark into the arena and drops them from the stack, which
    // leaves a call enclosing this one with its own entries on top again.
    args = scratch_.take<Expr*>(arena_, m);
    keywords = scratch2_.take<Keyword*>(arena_, m2);
    return true;
}

/// parameters (def) and lambda_params: positional-only parameters before '/', then
/// positional ones, '*' [vararg], keyword-only ones and '**' kwarg, with defaults. Stops
/// before `closer` (')' for def, ':' for lambda) without consuming it.
Arguments* Parser::parse_parameters(bool lambda, TokenKind closer) {
    std::uint32_t start = here();
    // The lists live on the parser's stacks (a function's own lists cost an allocation or
    // three for nearly every def); whatever this call leaves there goes when it returns.
    struct Marks {
        // Declared first because the marks below read it in their initializers, which run in
        // declaration order.
        ParameterLists& lists;
        const std::size_t positional = lists.positional.mark();
        const std::size_t kwonly = lists.kwonly.mark();
        const std::size_t defaults = lists.defaults.mark();
        const std::size_t kw_defaults = lists.kw_defaults.mark();
        // After a successful parse the takes have already emptied each list back to its mark; this
        // matters for the failure returns.
        ~Marks() {
            lists.positional.truncate(positional);
            lists.kwonly.truncate(kwonly);
            lists.defaults.truncate(defaults);
            lists.kw_defaults.truncate(kw_defaults);
        }
        // Counted from this call's mark, since a lambda in a default value parses its own
        // parameters on the same lists.
        std::size_t positional_count() const { return lists.positional.mark() - positional; }
        bool has_kwonly() const { return lists.kwonly.mark() != kwonly; }
        bool has_defaults() const { return lists.defaults.mark() != defaults; }
    } marks{parameters_};
    std::size_t posonly_count = 0;
    bool seen_slash = false;
    bool seen_star = false;
    bool bare_star = false;
    Arg* vararg = nullptr;
    Arg* kwarg = nullptr;

    auto parse_param = [&](bool star_annotation) -> Arg* {
        if (!at(TokenKind::Name)) return fail_syntax();
        std::uint32_t param_start = here();
        Identifier name = identifier(bump());
        Expr* annotation = nullptr;
        // In a lambda the ':' ends the parameter list, so it must stay unconsumed rather than open
        // an annotation.
        if (!lambda && eat(TokenKind::Colon)) {
            annotation = star_annotation ? parse_star_expression() : parse_expression();
            if (!annotation) return nullptr;
        }
        auto* a = make_located<Arg>(param_start);
        a->arg = name;
        a->annotation = annotation;
        return a;
    };

    while (!at(closer)) {
        std::uint32_t item = here();
        if (kwarg) return fail("arguments cannot follow var-keyword argument", item);
        if (at(TokenKind::Slash)) {
            if (seen_slash) return fail("/ may appear only once", item);
            if (seen_star) return fail("/ must be ahead of *", item);
            if (marks.positional_count() == 0) return fail("at least one argument must precede /", item);
            bump();
            seen_slash = true;
            // Splits the list later: for a, b, /, c it is 2, so args takes c from index 2 on and
            // posonlyargs then takes a and b.
            posonly_count = marks.positional_count();
        } else if (at(TokenKind::Star)) {
            if (seen_star) return fail("* argument may appear only once", item);
            bump();
            seen_star = true;
            if (at(TokenKind::Comma) || at(closer)) {
                bare_star = true;
            } else {
                vararg = parse_param(true);
                if (!vararg) return nullptr;
                if (at(TokenKind::Equal)) return fail("var-positional argument cannot have default value", here());
            }
        } else if (at(TokenKind::DoubleStar)) {
            bump();
            kwarg = parse_param(false);
            if (!kwarg) return nullptr;
            if (at(TokenKind::Equal)) return fail("var-keyword argument cannot have default value", here());
            // Catches "*, **k" at the **; a list ending in a bare * is caught after the loop.
            if (bare_star && !marks.has_kwonly()) return fail("named arguments must follow bare *", item);
        } else {
            Arg* a = parse_param(false);
            if (!a) return nullptr;
            Expr* value = nullptr;
            if (eat(TokenKind::Equal)) {
                value = parse_expression();
                if (!value) return nullptr;
            }
            if (seen_star) {
                parameters_.kwonly.push(a);
                // Pushed even when null, so kw_defaults pairs with kwonly by index: "*, a, b=1"
                // gives null and 1.
                parameters_.kw_defaults.push(value);
            } else {
                if (value) {
                    // Holds only defaults that are present. They belong to the last positional
                    // parameters, which the error below guarantees: in a, b=1, c=2 the two entries
                    // go with b and c.
                    parameters_.defaults.push(value);
                } else if (marks.has_defaults()) {
                    return fail("non-default argument follows default argument", item);
                }
                parameters_.positional.push(a);
            }
        }
        if (!eat(TokenKind::Comma)) break;
    }
    if (failed()) return nullptr;
    // Reached when an item is followed by neither a comma nor the closer, as in def f(a b).
    if (!at(closer)) return fail_syntax();
    if (bare_star && !marks.has_kwonly()) return fail("named arguments must follow bare *", here());

    auto* a = make_located<Arguments>(start);
    if (a->end < a->start) a->end = a->start;  // no parameters: an empty range where they would be
    // The positional list's later part first: taking a range drops it from the stack.
    a->args = parameters_.positional.take<Arg*>(arena_, marks.positional + posonly_count);
    a->posonlyargs = parameters_.positional.take<Arg*>(arena_, marks.positional);
    a->vararg = vararg;
    a->kwonlyargs = parameters_.kwonly.take<Arg*>(arena_, marks.kwonly);
    a->kw_defaults = parameters_.kw_defaults.take<Expr*>(arena_, marks.kw_defaults);
    a->kwarg = kwarg;
    a->defaults = parameters_.defaults.take<Expr*>(arena_, marks.defaults);
    return a;
}

/// type_params: '[' ','.type_param+ [','] ']'
/// type_param: NAME [':' expression] ['=' expression] | '*' NAME ['=' star_expression]
///           | '**' NAME ['=' expression]
bool Parser::parse_type_params(Span<TypeParam*>& out) {
    // The caller leaves the '[' unconsumed, unlike parse_call_arguments, which starts after its
    // '('.
    std::uint32_t open = here();
    bump();
    std::size_t m = scratch_.mark();
    while (!at(TokenKind::RightBracket)) {
        std::uint32_t start = here();
        int stars = 0;
        if (eat(TokenKind::Star)) stars = 1;
        else if (eat(TokenKind::DoubleStar)) stars = 2;
        if (!at(TokenKind::Name)) {
            fail_syntax();
            return false;
        }
        Identifier name = identifier(bump());
        Expr* bound = nullptr;
        if (at(TokenKind::Colon)) {
            if (stars == 1) {
                fail("cannot use bound with TypeVarTuple", here());
                return false;
            }
            if (stars == 2) {
                fail("cannot use bound with ParamSpec", here());
                return false;
            }
            bump();
            bound = parse_expression();
            if (!bound) return false;
        }
        Expr* default_value = nullptr;
        if (eat(TokenKind::Equal)) {
            default_value = stars == 1 ? parse_star_expression() : parse_expression();
            if (!default_value) return false;
        }
        if (stars == 0) {
            auto* p = make<TypeVar>(TypeParamKind::TypeVar, start);
            p->name = name;
            p->bound = bound;
            p->default_value = default_value;
            scratch_.push(p);
        } else if (stars == 1) {
            auto* p = make<TypeVarTuple>(TypeParamKind::TypeVarTuple, start);
            p->name = name;
            p->default_value = default_value;
            scratch_.push(p);
        } else {
            auto* p = make<ParamSpec>(TypeParamKind::ParamSpec, start);
            p->name = name;
            p->default_value = default_value;
            scratch_.push(p);
        }
        if (!eat(TokenKind::Comma)) break;
    }
    if (!expect(TokenKind::RightBracket)) return false;
    // Checked once ']' is consumed, by finding nothing pushed, so the error can point back at the
    // '['. In [,] the name test fails first with the plain syntax error.
    if (scratch_.mark() == m) {
        fail("Type parameter list cannot be empty", open);
        return false;
    }
    out = scratch_.take<TypeParam*>(arena_, m);
    return true;
}

}  // namespace vestigo::py::detail
