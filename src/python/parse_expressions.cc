// Expressions: the ternary and lambda level, boolean operators, comparisons, the Pratt loop
// for binary operators, unary operators, power, await, primaries and atoms, displays and
// comprehensions. Left-associative chains are built in loops, so a sum of 100,000 terms
// costs no stack.
#include <string>

#include "python/parser_state.h"
#include "python/precedence.h"

namespace vestigo::py::detail {

using namespace ast;

namespace {

// Tells the comma loops whether another element follows or the comma was a trailing one, and tells
// yield whether it has a value. For "a, = b" the '=' after the comma is not listed, so the tuple
// ends with one element. Star is listed, so a rule that takes no starred element has to exclude it
// itself. A token missing here would end a list early.
bool starts_expression(TokenKind k) {
    switch (k) {
        case TokenKind::Name:
        case TokenKind::Number:
        case TokenKind::String:
        case TokenKind::FStringStart:
        case TokenKind::LeftParen:
        case TokenKind::LeftBracket:
        case TokenKind::LeftBrace:
        case TokenKind::Minus:
        case TokenKind::Plus:
        case TokenKind::Tilde:
        case TokenKind::Not:
        case TokenKind::Lambda:
        case TokenKind::Await:
        case TokenKind::Star:
        case TokenKind::Ellipsis:
        case TokenKind::None:
        case TokenKind::True:
        case TokenKind::False:
            return true;
        default:
            return false;
    }
}

}  // namespace

/// expression: disjunction 'if' disjunction 'else' expression | disjunction | lambdef
Expr* Parser::parse_expression() {
    // Parentheses, else branches and lambda bodies all come back through this method. The guard is
    // tested before going deeper, and null here, as in the other methods, means the parse has
    // failed and callers just pass it up.
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    if (at(TokenKind::Lambda)) return parse_lambda();
    std::uint32_t start = here();
    Expr* body = parse_disjunction();
    if (!body) return nullptr;
    if (!at(TokenKind::If)) return body;
    bump();
    // The condition is a disjunction, so a bare lambda or ternary cannot stand there; only the
    // else part takes a full expression. That makes a chain group to the right: a if b else c if d
    // else e is a if b else (c if d else e).
    Expr* test = parse_disjunction();
    if (!test) return nullptr;
    if (!at(TokenKind::Else)) return fail("expected 'else' after 'if' expression", here());
    bump();
    Expr* orelse = parse_expression();
    if (!orelse) return nullptr;
    auto* e = make<IfExp>(ExprKind::IfExp, start);
    e->test = test;
    e->body = body;
    e->orelse = orelse;
    return e;
}

/// expressions: expression (',' expression)* [',']
Expr* Parser::parse_expressions() {
    std::uint32_t start = here();
    Expr* first = parse_expression();
    if (!first || !at(TokenKind::Comma)) return first;
    std::size_t m = scratch_.mark();
    scratch_.push(first);
    while (eat(TokenKind::Comma)) {
        // This rule has no starred elements, so in "a, *b" the loop stops with the comma consumed
        // and the '*' left for the caller.
        if (!starts_expression(kind()) || at(TokenKind::Star)) break;
        Expr* e = parse_expression();
        if (!e) return nullptr;
        scratch_.push(e);
    }
    auto elts = scratch_.take<Expr*>(arena_, m);
    auto* t = make<Tuple>(ExprKind::Tuple, start);
    t->elts = elts;
    return t;
}

/// named_expression: NAME ':=' ~ expression | expression !':='
Expr* Parser::parse_named_expression() {
    std::uint32_t start = here();
    // The target has to be recognised before it is parsed, since a name read through
    // parse_expression would get Load context. The rest of the method handles a ':=' after
    // anything else: a.b := 1 is an error placed at the start of a.b.
    if (at(TokenKind::Name) && kind(1) == TokenKind::ColonEqual) {
        Expr* target = make_name(bump(), ExprContext::Store);
        bump();
        Expr* value = parse_expression();
        if (!value) return nullptr;
        auto* e = make<NamedExpr>(ExprKind::NamedExpr, start);
        e->target = target;
        e->value = value;
        return e;
    }
    Expr* e = parse_expression();
    if (!e) return nullptr;
    if (at(TokenKind::ColonEqual)) {
        std::string message = "cannot use assignment expressions with ";
        message += describe(e);
        return fail(std::move(message), e->start);
    }
    return e;
}

/// star_expression: '*' bitwise_or | expression
Expr* Parser::parse_star_expression() {
    if (!at(TokenKind::Star)) return parse_expression();
    std::uint32_t start = here();
    bump();
    // The operand stops at bitwise_or level, so "*a or b" takes only a and leaves the 'or' to the
    // caller. Starred call arguments and subscripts take a full expression instead.
    Expr* value = parse_bitwise_or();
    if (!value) return nullptr;
    auto* e = make<Starred>(ExprKind::Starred, start);
    e->value = value;
    return e;
}

/// star_named_expression: '*' bitwise_or | named_expression
Expr* Parser::parse_star_named_expression() {
    if (!at(TokenKind::Star)) return parse_named_expression();
    return parse_star_expression();
}

/// star_expressions: star_expression (',' star_expression)* [',']
Expr* Parser::parse_star_expressions() {
    std::uint32_t start = here();
    Expr* first = parse_star_expression();
    if (!first || !at(TokenKind::Comma)) return first;
    std::size_t m = scratch_.mark();
    scratch_.push(first);
    while (eat(TokenKind::Comma)) {
        if (!starts_expression(kind())) break;
        Expr* e = parse_star_expression();
        if (!e) return nullptr;
        scratch_.push(e);
    }
    auto elts = scratch_.take<Expr*>(arena_, m);
    auto* t = make<Tuple>(ExprKind::Tuple, start);
    t->elts = elts;
    return t;
}

/// yield_expr: 'yield' 'from' expression | 'yield' [star_expressions]
Expr* Parser::parse_yield_expression() {
    std::uint32_t start = here();
    bump();
    // 'yield from' takes one expression, so a comma after it is left to the caller. A plain yield
    // takes a whole star_expressions list: yield a, b has a tuple as its value.
    if (eat(TokenKind::From)) {
        Expr* value = parse_expression();
        if (!value) return nullptr;
        auto* e = make<YieldFrom>(ExprKind::YieldFrom, start);
        e->value = value;
        return e;
    }
    Expr* value = nullptr;
    if (starts_expression(kind())) {
        value = parse_star_expressions();
        if (!value) return nullptr;
    }
    auto* e = make<Yield>(ExprKind::Yield, start);
    e->value = value;
    return e;
}

/// disjunction: conjunction ('or' conjunction)+ | conjunction
Expr* Parser::parse_disjunction() {
    std::uint32_t start = here();
    Expr* first = parse_conjunction();
    // A single operand is returned as it is. Otherwise a run of one operator becomes one flat
    // BoolOp: "a or b or c" has three values. In "a or b and c" the second call to
    // parse_conjunction consumes b and c, so the values are a and an And node.
    if (!first || !at(TokenKind::Or)) return first;
    std::size_t m = scratch_.mark();
    scratch_.push(first);
    while (eat(TokenKind::Or)) {
        Expr* e = parse_conjunction();
        if (!e) return nullptr;
        scratch_.push(e);
    }
    auto values = scratch_.take<Expr*>(arena_, m);
    auto* b = make<BoolOp>(ExprKind::BoolOp, start);
    b->op = BoolOperator::Or;
    b->values = values;
    return b;
}

/// conjunction: inversion ('and' inversion)+ | inversion
Expr* Parser::parse_conjunction() {
    std::uint32_t start = here();
    Expr* first = parse_inversion();
    if (!first || !at(TokenKind::And)) return first;
    std::size_t m = scratch_.mark();
    scratch_.push(first);
    while (eat(TokenKind::And)) {
        Expr* e = parse_inversion();
        if (!e) return nullptr;
        scratch_.push(e);
    }
    auto values = scratch_.take<Expr*>(arena_, m);
    auto* b = make<BoolOp>(ExprKind::BoolOp, start);
    b->op = BoolOperator::And;
    b->values = values;
    return b;
}

/// inversion: 'not' inversion | comparison
Expr* Parser::parse_inversion() {
    if (!at(TokenKind::Not)) return parse_comparison();
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    std::uint32_t start = here();
    bump();
    // The operand goes down to the comparison level, so "not a == b" negates the whole comparison.
    Expr* operand = parse_inversion();
    if (!operand) return nullptr;
    auto* e = make<UnaryOp>(ExprKind::UnaryOp, start);
    e->op = UnaryOperator::Not;
    e->operand = operand;
    return e;
}

/// comparison: bitwise_or compare_op_bitwise_or_pair+ | bitwise_or
Expr* Parser::parse_comparison() {
    std::uint32_t start = here();
    Expr* left = parse_bitwise_or();
    if (!left) return nullptr;
    std::size_t m = scratch_.mark();
    // Operators wait on scratch2_ while their right operands wait on scratch_, one of each per
    // round.
    std::size_t m2 = scratch2_.mark();
    for (;;) {
        CmpOperator op;
        switch (kind()) {
            case TokenKind::EqEqual: op = CmpOperator::Eq; break;
            case TokenKind::NotEqual: op = CmpOperator::NotEq; break;
            case TokenKind::Less: op = CmpOperator::Lt; break;
            case TokenKind::LessEqual: op = CmpOperator::LtE; break;
            case TokenKind::Greater: op = CmpOperator::Gt; break;
            case TokenKind::GreaterEqual: op = CmpOperator::GtE; break;
            case TokenKind::In: op = CmpOperator::In; break;
            case TokenKind::Is:
                op = kind(1) == TokenKind::Not ? CmpOperator::IsNot : CmpOperator::Is;
                break;
            case TokenKind::Not:
                // A 'not' without 'in' after it belongs to no comparison; the goto leaves both the
                // switch and the loop with the token unconsumed.
                if (kind(1) != TokenKind::In) goto done;
                op = CmpOperator::NotIn;
                break;
            default: goto done;
        }
        bump();
        if (op == CmpOperator::IsNot || op == CmpOperator::NotIn) bump();
        {
            Expr* right = parse_bitwise_or();
            if (!right) return nullptr;
            scratch_.push(right);
            // The stack stores pointers, so the operator's numeric value travels as one and is
            // cast back in the loop below; it must not be dereferenced.
            scratch2_.push(reinterpret_cast<void*>(static_cast<std::uintptr_t>(op)));
        }
    }
done:
    if (scratch_.mark() == m) return left;
    // "a < b <= c" is one node: left is a, ops are Lt and LtE, comparators are b and c, so ops[i]
    // stands just before comparators[i].
    auto comparators = scratch_.take<Expr*>(arena_, m);
    std::uint32_t count = comparators.size;
    auto* ops = static_cast<CmpOperator*>(arena_.allocate(sizeof(CmpOperator) * count, alignof(CmpOperator)));
    for (std::uint32_t i = 0; i < count; ++i)
        ops[i] = static_cast<CmpOperator>(reinterpret_cast<std::uintptr_t>(scratch2_.at(m2 + i)));
    // The operators were read with at(), which leaves them in place, so they are dropped by hand.
    // Otherwise they would lie on top of an enclosing rule's entries, such as dict values, and end
    // up in its next take.
    scratch2_.truncate(m2);
    auto* c = make<Compare>(ExprKind::Compare, start);
    c->left = left;
    c->ops = Span<CmpOperator>{ops, count};
    c->comparators = comparators;
    return c;
}

// The loosest of the binary levels, so this reads a full operand of a comparison. Comparison
// operators are left unread for parse_comparison.
Expr* Parser::parse_bitwise_or() { return parse_binary(PREC_BIT_OR); }

/// bitwise_or .. term: the binary operators, by precedence climbing. Operands of one level
/// are gathered in a loop; only a higher level recurses, at most six deep.
Expr* Parser::parse_binary(int min_precedence) {
    std::uint32_t start = here();
    Expr* left = parse_factor();
    if (!left) return nullptr;
    for (;;) {
        Operator op;
        Precedence prec = binary_operator(kind(), op);
        if (prec == PREC_NONE || prec < min_precedence) return left;
        bump();
        // Passing prec + 1 makes equal operators group to the left: in a - b - c the inner call
        // returns b at the second '-', and this loop then builds (a - b) - c. In a + b * c the
        // inner call keeps the '*' and returns b * c. Above PREC_TERM this method has no level
        // left, so that operand is read directly.
        Expr* right = prec == PREC_TERM ? parse_factor() : parse_binary(prec + 1);
        if (!right) return nullptr;
        auto* b = make<BinOp>(ExprKind::BinOp, start);
        b->left = left;
        b->op = op;
        b->right = right;
        left = b;
    }
}

/// factor: '+' factor | '-' factor | '~' factor | power
Expr* Parser::parse_factor() {
    UnaryOperator op;
    switch (kind()) {
        case TokenKind::Plus: op = UnaryOperator::UAdd; break;
        case TokenKind::Minus: op = UnaryOperator::USub; break;
        case TokenKind::Tilde: op = UnaryOperator::Invert; break;
        default: return parse_power();
    }
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    std::uint32_t start = here();
    bump();
    // The operand is again a factor, so "- -a" nests, and -a ** b reaches parse_power with a ** b
    // and negates the result.
    Expr* operand = parse_factor();
    if (!operand) return nullptr;
    auto* e = make<UnaryOp>(ExprKind::UnaryOp, start);
    e->op = op;
    e->operand = operand;
    return e;
}

/// power: await_primary '**' factor | await_primary
/// await_primary: 'await' primary | primary
Expr* Parser::parse_power() {
    std::uint32_t start = here();
    Expr* base;
    if (at(TokenKind::Await)) {
        bump();
        // Await takes a primary, so await f() ** 2 raises the awaited result, and "await await x"
        // fails in parse_atom.
        Expr* value = parse_primary();
        if (!value) return nullptr;
        auto* a = make<Await>(ExprKind::Await, start);
        a->value = value;
        base = a;
    } else {
        base = parse_primary();
        if (!base) return nullptr;
    }
    if (!at(TokenKind::DoubleStar)) return base;
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    bump();
    // The exponent is a factor rather than a power, which allows 2 ** -1. It also groups to the
    // right: a ** b ** c returns here with b ** c as the exponent.
    Expr* exponent = parse_factor();
    if (!exponent) return nullptr;
    auto* b = make<BinOp>(ExprKind::BinOp, start);
    b->left = base;
    b->op = Operator::Pow;
    b->right = exponent;
    return b;
}

/// primary: primary '.' NAME | primary genexp | primary '(' [arguments] ')'
///        | primary '[' slices ']' | atom
Expr* Parser::parse_primary() {
    Expr* atom = parse_atom();
    if (!atom) return nullptr;
    return parse_trailers(atom);
}

// Wraps value in one node per trailer, innermost first: a.b(c)[d] becomes an Attribute, then a
// Call around it, then a Subscript around that. Being a loop, a long chain takes no stack depth.
// Every node starts where the first value starts.
Expr* Parser::parse_trailers(Expr* value) {
    std::uint32_t start = value->start;
    for (;;) {
        switch (kind()) {
            case TokenKind::Dot: {
                bump();
                if (!at(TokenKind::Name)) return fail_syntax();
                Identifier attr = identifier(bump());
                auto* a = make<Attribute>(ExprKind::Attribute, start);
                a->value = value;
                a->attr = attr;
                value = a;
                break;
            }
            case TokenKind::LeftParen: {
                // parse_call_arguments expects the '(' consumed and consumes the ')' itself,
                // whereas the subscript branch has to match its own ']'.
                bump();
                Span<Expr*> args;
                Span<Keyword*> keywords;
                if (!parse_call_arguments(args, keywords, true)) return nullptr;
                auto* c = make<Call>(ExprKind::Call, start);
                c->func = value;
                c->args = args;
                c->keywords = keywords;
                value = c;
                break;
            }
            case TokenKind::LeftBracket: {
                bump();
                Expr* slice = parse_slices();
                if (!slice) return nullptr;
                if (!expect(TokenKind::RightBracket)) return nullptr;
                auto* s = make<Subscript>(ExprKind::Subscript, start);
                s->value = value;
                s->slice = slice;
                value = s;
                break;
            }
            default:
                return value;
        }
    }
}

/// slices: slice !',' | ','.(slice | starred_expression)+ [',']
Expr* Parser::parse_slices() {
    std::uint32_t start = here();
    auto one = [&]() -> Expr* {
        if (at(TokenKind::Star)) {
            std::uint32_t star = here();
            bump();
            Expr* value = parse_expression();
            if (!value) return nullptr;
            auto* e = make<Starred>(ExprKind::Starred, star);
            e->value = value;
            return e;
        }
        return parse_slice();
    };
    Expr* first = one();
    if (!first) return nullptr;
    if (!at(TokenKind::Comma)) {
        // A single starred index still needs a tuple, so a[*b] falls through and, with no comma to
        // eat, becomes a tuple of one. A plain a[b] returns b itself.
        if (first->kind != ExprKind::Starred) return first;
    }
    std::size_t m = scratch_.mark();
    scratch_.push(first);
    while (eat(TokenKind::Comma)) {
        if (at(TokenKind::RightBracket)) break;
        Expr* e = one();
        if (!e) return nullptr;
        scratch_.push(e);
    }
    auto elts = scratch_.take<Expr*>(arena_, m);
    auto* t = make<Tuple>(ExprKind::Tuple, start);
    t->elts = elts;
    return t;
}

/// slice: [expression] ':' [expression] [':' [expression]] | named_expression
Expr* Parser::parse_slice() {
    std::uint32_t start = here();
    Expr* lower = nullptr;
    if (!at(TokenKind::Colon)) {
        lower = parse_named_expression();
        if (!lower) return nullptr;
        if (!at(TokenKind::Colon)) return lower;
        // An unparenthesized ':=' may be a whole index but not a slice bound: a[x := 1] has
        // returned above, a[x := 1:2] fails and a[(x := 1):2] passes.
        if (lower->kind == ExprKind::NamedExpr && !lower->parenthesized) return fail_syntax();
    }
    bump();
    Expr* upper = nullptr;
    Expr* step = nullptr;
    // Each of the three tokens means the bound was omitted, which stays null. For a[::2] lower and
    // upper are null and step is 2.
    if (!at(TokenKind::Colon) && !at(TokenKind::Comma) && !at(TokenKind::RightBracket)) {
        upper = parse_expression();
        if (!upper) return nullptr;
    }
    if (eat(TokenKind::Colon)) {
        if (!at(TokenKind::Comma) && !at(TokenKind::RightBracket)) {
            step = parse_expression();
            if (!step) return nullptr;
        }
    }
    auto* s = make<Slice>(ExprKind::Slice, start);
    s->lower = lower;
    s->upper = upper;
    s->step = step;
    return s;
}

// Sorts the literal into Int, Float or Complex from its spelling alone and stores the text as
// written, without computing a value.
Expr* Parser::parse_number(const Token& t) {
    std::string_view text = t.text(src_);
    ConstantKind k = ConstantKind::Int;
    char last = text.empty() ? '0' : text.back();
    // Tested first, so 1e5j is Complex although it also has an exponent.
    if (last == 'j' || last == 'J') {
        k = ConstantKind::Complex;
    } else if (!(text.size() > 1 && text[0] == '0' &&
                 (text[1] == 'x' || text[1] == 'X' || text[1] == 'o' || text[1] == 'O' || text[1] == 'b' || text[1] == 'B'))) {
        // Runs only without a radix prefix, because in 0xe1 the e is a digit. Of the rest, 1e5 and
        // 1.5 become Float and 1_000 stays Int.
        for (char c : text) {
            if (c == '.' || c == 'e' || c == 'E') {
                k = ConstantKind::Float;
                break;
            }
        }
    }
    auto* c = arena_.make<Constant>();
    c->kind = ExprKind::Constant;
    c->start = t.start;
    c->end = t.end;
    c->value_kind = k;
    c->value = text;
    return c;
}

/// atom: NAME | 'True' | 'False' | 'None' | strings | NUMBER | (tuple | group | genexp)
///     | (list | listcomp) | (dict | set | dictcomp | setcomp) | '...'
Expr* Parser::parse_atom() {
    switch (kind()) {
        case TokenKind::Name: return make_name(bump(), ExprContext::Load);
        case TokenKind::Number: return parse_number(bump());
        case TokenKind::String:
        case TokenKind::FStringStart: return parse_strings();
        case TokenKind::True:
        case TokenKind::False:
        case TokenKind::None:
        case TokenKind::Ellipsis: {
            Token k = bump();
            auto* c = arena_.make<Constant>();
            c->kind = ExprKind::Constant;
            c->start = k.start;
            c->end = k.end;
            c->value_kind = k.kind == TokenKind::True    ? ConstantKind::True
                            : k.kind == TokenKind::False ? ConstantKind::False
                            : k.kind == TokenKind::None  ? ConstantKind::None
                                                         : ConstantKind::Ellipsis;
            return c;
        }
        case TokenKind::LeftParen: return parse_paren_atom();
        case TokenKind::LeftBracket: return parse_bracket_atom();
        case TokenKind::LeftBrace: return parse_brace_atom();
        // A star, 'not', 'await', 'lambda' or unary sign is not an atom, so reaching here with
        // one, as in a ** not b, is a syntax error.
        default: return fail_syntax();
    }
}

/// tuple: '(' [star_named_expression ',' [star_named_expressions]] ')'
/// group: '(' (yield_expr | named_expression) ')'
/// genexp: '(' (assignment_expression | expression !':=') for_if_clauses ')'
Expr* Parser::parse_paren_atom() {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    std::uint32_t start = here();
    bump();
    if (eat(TokenKind::RightParen)) {
        auto* t = make<Tuple>(ExprKind::Tuple, start);
        t->parenthesized = true;
        return t;
    }
    if (at(TokenKind::Yield)) {
        Expr* y = parse_yield_expression();
        if (!y) return nullptr;
        if (!expect(TokenKind::RightParen)) return nullptr;
        y->parenthesized = true;
        return y;
    }
    Expr* first = parse_star_named_expression();
    if (!first) return nullptr;
    if (at(TokenKind::For) || (at(TokenKind::Async) && kind(1) == TokenKind::For)) {
        if (first->kind == ExprKind::Starred) return fail("iterable unpacking cannot be used in comprehension", first->start);
        auto generators = parse_comprehension_clauses();
        if (failed()) return nullptr;
        if (!expect(TokenKind::RightParen)) return nullptr;
        auto* g = make<GeneratorExp>(ExprKind::GeneratorExp, start);
        g->elt = first;
        g->generators = generators;
        g->parenthesized = true;
        return g;
    }
    if (at(TokenKind::Comma)) {
        std::size_t m = scratch_.mark();
        scratch_.push(first);
        while (eat(TokenKind::Comma)) {
            if (at(TokenKind::RightParen)) break;
            Expr* e = parse_star_named_expression();
            if (!e) return nullptr;
            scratch_.push(e);
        }
        if (!expect(TokenKind::RightParen)) return nullptr;
        auto elts = scratch_.take<Expr*>(arena_, m);
        auto* t = make<Tuple>(ExprKind::Tuple, start);
        t->elts = elts;
        t->parenthesized = true;
        return t;
    }
    if (!expect(TokenKind::RightParen)) return nullptr;
    // Only a starred expression without a comma gets here, as (*a,) has returned as a tuple. The
    // test comes after the ')' is matched, so an unclosed "(*a" reports the missing parenthesis
    // first.
    if (first->kind == ExprKind::Starred) return fail("cannot use starred expression here", first->start);
    // A group makes no node of its own; the flag on the inner expression is the only trace of it.
    // parse_slice and parse_brace_atom read it to accept (x := 1) where a bare x := 1 is refused.
    first->parenthesized = true;
    return first;
}

/// list: '[' [star_named_expressions] ']'
/// listcomp: '[' named_expression for_if_clauses ']'
Expr* Parser::parse_bracket_atom() {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    std::uint32_t start = here();
    bump();
    std::size_t m = scratch_.mark();
    if (!at(TokenKind::RightBracket)) {
        Expr* first = parse_star_named_expression();
        if (!first) return nullptr;
        if (at(TokenKind::For) || (at(TokenKind::Async) && kind(1) == TokenKind::For)) {
            if (first->kind == ExprKind::Starred) return fail("iterable unpacking cannot be used in comprehension", first->start);
            auto generators = parse_comprehension_clauses();
            if (failed()) return nullptr;
            if (!expect(TokenKind::RightBracket)) return nullptr;
            auto* c = make<ListComp>(ExprKind::ListComp, start);
            c->elt = first;
            c->generators = generators;
            return c;
        }
        scratch_.push(first);
        while (eat(TokenKind::Comma)) {
            if (at(TokenKind::RightBracket)) break;
            Expr* e = parse_star_named_expression();
            if (!e) return nullptr;
            scratch_.push(e);
        }
    }
    if (!expect(TokenKind::RightBracket)) return nullptr;
    auto elts = scratch_.take<Expr*>(arena_, m);
    auto* l = make<List>(ExprKind::List, start);
    l->elts = elts;
    return l;
}

/// dict: '{' [double_starred_kvpairs] '}'      set: '{' star_named_expressions '}'
/// dictcomp: '{' kvpair for_if_clauses '}'     setcomp: '{' named_expression for_if_clauses '}'
Expr* Parser::parse_brace_atom() {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    std::uint32_t start = here();
    bump();
    if (eat(TokenKind::RightBrace)) return make<Dict>(ExprKind::Dict, start);

    auto comprehension_follows = [&] { return at(TokenKind::For) || (at(TokenKind::Async) && kind(1) == TokenKind::For); };

    // The first item settles the kind: a leading ** or a ':' after it means a dict, anything else
    // a set. A null key marks a ** entry, so first_key stays null in that case.
    Expr* first_key = nullptr;
    Expr* first_value = nullptr;
    if (at(TokenKind::DoubleStar)) {
        bump();
        first_value = parse_bitwise_or();
        if (!first_value) return nullptr;
        if (comprehension_follows()) return fail("dict unpacking cannot be used in dict comprehension", start);
    } else {
        // Read with the widest rule because a set may hold starred or ':=' elements and the kind
        // is not known yet. Once a ':' shows it is a dict key, those two are refused below.
        Expr* first = parse_star_named_expression();
        if (!first) return nullptr;
        if (!at(TokenKind::Colon)) {
            // A set or set comprehension.
            if (comprehension_follows()) {
                if (first->kind == ExprKind::Starred) return fail("iterable unpacking cannot be used in comprehension", first->start);
                auto generators = parse_comprehension_clauses();
                if (failed()) return nullptr;
                if (!expect(TokenKind::RightBrace)) return nullptr;
                auto* c = make<SetComp>(ExprKind::SetComp, start);
                c->elt = first;
                c->generators = generators;
                return c;
            }
            std::size_t m = scratch_.mark();
            scratch_.push(first);
            while (eat(TokenKind::Comma)) {
                if (at(TokenKind::RightBrace)) break;
                Expr* e = parse_star_named_expression();
                if (!e) return nullptr;
                scratch_.push(e);
            }
            if (!expect(TokenKind::RightBrace)) return nullptr;
            auto elts = scratch_.take<Expr*>(arena_, m);
            auto* s = make<Set>(ExprKind::Set, start);
            s->elts = elts;
            return s;
        }
        if (first->kind == ExprKind::Starred || (first->kind == ExprKind::NamedExpr && !first->parenthesized))
            return fail_syntax();
        bump();  // ':'
        first_key = first;
        first_value = parse_expression();
        if (!first_value) return nullptr;
        // Tested after the first pair only, so {a: b, c: d for x in y} fails at the closing brace.
        if (comprehension_follows()) {
            auto generators = parse_comprehension_clauses();
            if (failed()) return nullptr;
            if (!expect(TokenKind::RightBrace)) return nullptr;
            auto* c = make<DictComp>(ExprKind::DictComp, start);
            c->key = first_key;
            c->value = first_value;
            c->generators = generators;
            return c;
        }
    }
    // Keys and values grow in step on the two stacks, so index i is one entry in both: {**a, b: 1}
    // gives keys null and b, values a and 1. Each push therefore waits until both halves are
    // parsed.
    std::size_t m = scratch_.mark();
    std::size_t m2 = scratch2_.mark();
    scratch_.push(first_key);
    scratch2_.push(first_value);
    while (eat(TokenKind::Comma)) {
        if (at(TokenKind::RightBrace)) break;
        if (eat(TokenKind::DoubleStar)) {
            Expr* v = parse_bitwise_or();
            if (!v) return nullptr;
            scratch_.push(nullptr);
            scratch2_.push(v);
            continue;
        }
        // A plain expression, so a later key needs no check for '*' or ':='; the first is stopped
        // in parse_atom and the second by the ':' expected next.
        Expr* k = parse_expression();
        if (!k) return nullptr;
        if (!expect(TokenKind::Colon)) return nullptr;
        Expr* v = parse_expression();
        if (!v) return nullptr;
        scratch_.push(k);
        scratch2_.push(v);
    }
    if (!expect(TokenKind::RightBrace)) return nullptr;
    auto keys = scratch_.take<Expr*>(arena_, m);
    auto values = scratch2_.take<Expr*>(arena_, m2);
    auto* d = make<Dict>(ExprKind::Dict, start);
    d->keys = keys;
    d->values = values;
    return d;
}

/// for_if_clauses: (['async'] 'for' star_targets 'in' ~ disjunction ('if' disjunction)*)+
Span<Comprehension*> Parser::parse_comprehension_clauses() {
    // Finished clauses gather on scratch2_ and the conditions of the current clause on scratch_.
    // Entries the caller has pending, such as earlier call arguments, lie below the marks.
    std::size_t m = scratch2_.mark();
    while (at(TokenKind::For) || (at(TokenKind::Async) && kind(1) == TokenKind::For)) {
        bool is_async = eat(TokenKind::Async);
        bump();  // for
        Expr* target = parse_star_targets();
        // Failure returns an empty span and not null, so callers must test failed() before using
        // the result.
        if (!target) return {};
        if (!set_target_context(target, TargetUse::Comprehension)) return {};
        if (!expect(TokenKind::In)) return {};
        // A disjunction and not an expression: with [x for x in a if b] a full expression would
        // take "a if b" as a ternary and fail for want of an else. The conditions follow the same
        // rule, so "if a if b" gives two ifs.
        Expr* iter = parse_disjunction();
        if (!iter) return {};
        std::size_t m1 = scratch_.mark();
        while (eat(TokenKind::If)) {
            Expr* cond = parse_disjunction();
            if (!cond) return {};
            scratch_.push(cond);
        }
        auto* c = arena_.make<Comprehension>();
        c->target = target;
        c->iter = iter;
        c->ifs = scratch_.take<Expr*>(arena_, m1);
        c->is_async = is_async;
        scratch2_.push(c);
    }
    return scratch2_.take<Comprehension*>(arena_, m);
}

/// star_targets: star_target !',' | star_target (',' star_target)* [',']
/// Parsed as primaries (so `in` is never taken for an operator) and checked afterwards.
Expr* Parser::parse_star_targets() {
    std::uint32_t start = here();
    Expr* first = parse_star_target();
    if (!first || !at(TokenKind::Comma)) return first;
    std::size_t m = scratch_.mark();
    scratch_.push(first);
    while (eat(TokenKind::Comma)) {
        // 'in' starts no expression, so "for x, in y" ends the targets after the comma and gives a
        // tuple of one.
        if (!starts_expression(kind())) break;
        Expr* e = parse_star_target();
        if (!e) return nullptr;
        scratch_.push(e);
    }
    auto elts = scratch_.take<Expr*>(arena_, m);
    auto* t = make<Tuple>(ExprKind::Tuple, start);
    t->elts = elts;
    return t;
}

/// star_target: '*' (!'*' star_target) | target_with_star_atom
Expr* Parser::parse_star_target() {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    if (!at(TokenKind::Star)) return parse_primary();
    std::uint32_t start = here();
    bump();
    // With a second star refused here, the call below recurses only once.
    if (at(TokenKind::Star)) return fail_syntax();
    Expr* value = parse_star_target();
    if (!value) return nullptr;
    auto* e = make<Starred>(ExprKind::Starred, start);
    e->value = value;
    return e;
}

/// lambdef: 'lambda' [lambda_params] ':' expression
Expr* Parser::parse_lambda() {
    std::uint32_t start = here();
    bump();
    // The list stops before the ':' and a lambda parameter takes no annotation, so the ':'
    // expected next is the one that opens the body.
    Arguments* args = parse_parameters(true, TokenKind::Colon);
    if (!args) return nullptr;
    if (!expect(TokenKind::Colon)) return nullptr;
    // The body takes in a ternary but not a comma, so "lambda: a, b" is a lambda followed by b.
    Expr* body = parse_expression();
    if (!body) return nullptr;
    auto* l = make<Lambda>(ExprKind::Lambda, start);
    l->args = args;
    l->body = body;
    return l;
}

}  // namespace vestigo::py::detail
