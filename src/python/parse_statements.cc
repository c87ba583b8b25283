// Statements: simple and compound statements, blocks, decorators, def/class, control flow.
#include <cassert>
#include <string>

#include "python/parser_state.h"

namespace vestigo::py::detail {

using namespace ast;

namespace {

// Returns true for an augmented assignment token and stores its operator in `op`, so `//=` gives
// FloorDiv and `**=` gives Pow. On any other token it returns false and leaves `op` untouched, so
// a caller may pass an uninitialised variable but must not read it after false.
bool augassign_operator(TokenKind k, Operator& op) {
    switch (k) {
        case TokenKind::PlusEqual: op = Operator::Add; return true;
        case TokenKind::MinEqual: op = Operator::Sub; return true;
        case TokenKind::StarEqual: op = Operator::Mult; return true;
        case TokenKind::AtEqual: op = Operator::MatMult; return true;
        case TokenKind::SlashEqual: op = Operator::Div; return true;
        case TokenKind::PercentEqual: op = Operator::Mod; return true;
        case TokenKind::AmperEqual: op = Operator::BitAnd; return true;
        case TokenKind::VBarEqual: op = Operator::BitOr; return true;
        case TokenKind::CircumflexEqual: op = Operator::BitXor; return true;
        case TokenKind::LeftShiftEqual: op = Operator::LShift; return true;
        case TokenKind::RightShiftEqual: op = Operator::RShift; return true;
        case TokenKind::DoubleStarEqual: op = Operator::Pow; return true;
        case TokenKind::DoubleSlashEqual: op = Operator::FloorDiv; return true;
        default: return false;
    }
}

}  // namespace

/// statement: compound_stmt | simple_stmts. Appends the parsed statements to `into`.
bool Parser::parse_statement(Scratch& into) {
    // parse_block calls back into this method for each statement of an indented body, so one guard
    // here counts every level of block nesting. It is tested before any token is consumed.
    DepthGuard guard(*this);
    if (!guard.ok) return false;
    switch (kind()) {
        case TokenKind::Def:
        case TokenKind::If:
        case TokenKind::Class:
        case TokenKind::With:
        case TokenKind::For:
        case TokenKind::Try:
        case TokenKind::While:
        case TokenKind::At:
        case TokenKind::Async: {
            // A compound statement adds exactly one node to `into`, while a line of simple
            // statements may add several. That is why this method fills a list instead of
            // returning a Stmt.
            Stmt* s = parse_compound_statement();
            if (!s) return false;
            into.push(s);
            return true;
        }
        // parse_block and parse_match_cases consume the Indent and Dedent of their own blocks. An
        // Indent met here therefore opens a block that no header announced, and it is reported as
        // a syntax error.
        case TokenKind::Indent:
        case TokenKind::Dedent:
        case TokenKind::Error:
            fail_syntax();
            return false;
        default:
            break;
    }
    if (at_soft("match")) {
        // `match` is a soft keyword: try the statement, fall back to an expression.
        Mark m = mark();
        Stmt* s = parse_match();
        // The mark is released on both outcomes, so this must stay ahead of the branches that
        // return.
        release();
        if (s) {
            into.push(s);
            return true;
        }
        // After `match subject:` and a newline, no expression statement could fit, so the failure
        // is a real error inside the match statement. Rewinding here would parse the header again
        // as something it cannot be.
        if (match_committed_) return false;
        // For `match(x)` on a line of its own, parse_match reads `(x)` as the subject, finds no
        // colon and gives up uncommitted. The rewind puts the parser back on `match`, and the line
        // is then parsed as a call.
        reset(m);
    }
    return parse_simple_statements(into);
}

/// simple_stmts: simple_stmt (';' simple_stmt)* [';'] NEWLINE
bool Parser::parse_simple_statements(Scratch& into) {
    for (;;) {
        Stmt* s = parse_simple_statement();
        if (!s) return false;
        // Statements are pushed in source order, so `a; b; c` adds three entries to the caller's
        // list.
        into.push(s);
        if (!eat(TokenKind::Semicolon)) break;
        // A semicolon may end the line: in `a; b;` the second one is followed by the newline, and
        // the loop stops instead of asking for a third statement.
        if (at(TokenKind::Newline)) break;
    }
    // The end marker closes the last line but is not consumed, because the loop in parse_block
    // also tests for it to know when to stop.
    if (at(TokenKind::EndMarker)) return true;
    // Two statements need a separator, so in `a b` the leftover `b` is caught here, not in the
    // method that parsed `a`.
    if (!at(TokenKind::Newline)) {
        fail_syntax();
        return false;
    }
    bump();
    return true;
}

// Dispatches on the leading token; whatever has no keyword of its own falls through to the
// expression statement. `start` is saved before the first bump, and each node is made after its
// last token has been consumed, because make is given the start alone and the end follows from the
// tokens read so far.
Stmt* Parser::parse_simple_statement() {
    std::uint32_t start = here();
    switch (kind()) {
        case TokenKind::Pass: bump(); return make<Pass>(StmtKind::Pass, start);
        case TokenKind::Break: bump(); return make<Break>(StmtKind::Break, start);
        case TokenKind::Continue: bump(); return make<Continue>(StmtKind::Continue, start);
        case TokenKind::Return: {
            bump();
            Expr* value = nullptr;
            // These three tokens can end a simple statement, so seeing one means a bare `return`,
            // whose value stays null. Otherwise star expressions are read, which lets `return 1,
            // 2` yield a tuple.
            if (!at(TokenKind::Newline) && !at(TokenKind::Semicolon) && !at(TokenKind::EndMarker)) {
                value = parse_star_expressions();
                if (!value) return nullptr;
            }
            auto* s = make<Return>(StmtKind::Return, start);
            s->value = value;
            return s;
        }
        case TokenKind::Raise: {
            bump();
            Expr* exc = nullptr;
            Expr* cause = nullptr;
            if (!at(TokenKind::Newline) && !at(TokenKind::Semicolon) && !at(TokenKind::EndMarker)) {
                exc = parse_expression();
                if (!exc) return nullptr;
                // `from` is looked for after an exception has been parsed, so a cause cannot occur
                // without one. In a bare `raise` both fields stay null.
                if (eat(TokenKind::From)) {
                    cause = parse_expression();
                    if (!cause) return nullptr;
                }
            }
            auto* s = make<Raise>(StmtKind::Raise, start);
            s->exc = exc;
            s->cause = cause;
            return s;
        }
        case TokenKind::Global:
        case TokenKind::Nonlocal: {
            // The keyword must be noted before bump moves past it, since both statements share the
            // code below and differ in the node built at the end.
            bool global = at(TokenKind::Global);
            bump();
            std::size_t m = scratch_.mark();
            do {
                // A name is required at the start and after each comma, so `global a,` is an
                // error: unlike `del`, this list takes no trailing comma.
                if (!at(TokenKind::Name)) return fail_syntax();
                Identifier id = identifier(bump());
                // Identifiers are stored by value; the scratch holds pointers, so box them.
                auto* boxed = arena_.make<Identifier>(id);
                scratch_.push(boxed);
            } while (eat(TokenKind::Comma));
            std::uint32_t count = static_cast<std::uint32_t>(scratch_.mark() - m);
            // The node holds a contiguous array of Identifier values, not pointers, so
            // scratch_.take does not fit here. For `global a, b` the count is 2, and two values
            // are copied out of their boxes into one arena block.
            auto* names = static_cast<Identifier*>(arena_.allocate(sizeof(Identifier) * count, alignof(Identifier)));
            for (std::uint32_t i = 0; i < count; ++i) names[i] = *static_cast<Identifier*>(scratch_.at(m + i));
            // The pointers are dropped after the copy, which returns the shared stack to the
            // height it had before this statement.
            scratch_.truncate(m);
            Span<Identifier> span{names, count};
            if (global) {
                auto* s = make<Global>(StmtKind::Global, start);
                s->names = span;
                return s;
            }
            auto* s = make<Nonlocal>(StmtKind::Nonlocal, start);
            s->names = span;
            return s;
        }
        case TokenKind::Del: {
            bump();
            std::size_t m = scratch_.mark();
            for (;;) {
                Expr* target = parse_star_expression();
                if (!target) return nullptr;
                // The target was parsed as an ordinary expression, so it has to be checked and
                // marked as a deletion target before it is kept.
                if (!set_target_context(target, TargetUse::Delete)) return nullptr;
                scratch_.push(target);
                if (!eat(TokenKind::Comma)) break;
                // Allows a trailing comma, as in `del a,`. Targets stay a flat list: `del a, b`
                // has two, while `del (a, b)` has a single tuple target.
                if (at(TokenKind::Newline) || at(TokenKind::Semicolon)) break;
            }
            if (!at(TokenKind::Newline) && !at(TokenKind::Semicolon) && !at(TokenKind::EndMarker)) return fail_syntax();
            auto targets = scratch_.take<Expr*>(arena_, m);
            auto* s = make<Delete>(StmtKind::Delete, start);
            s->targets = targets;
            return s;
        }
        case TokenKind::Assert: {
            bump();
            Expr* test = parse_expression();
            if (!test) return nullptr;
            Expr* msg = nullptr;
            // parse_expression stops at a top-level comma, so this comma separates test and
            // message. In `assert (a, b)` the comma lies inside the parentheses, so the test is a
            // tuple and `msg` stays null.
            if (eat(TokenKind::Comma)) {
                msg = parse_expression();
                if (!msg) return nullptr;
            }
            auto* s = make<Assert>(StmtKind::Assert, start);
            s->test = test;
            s->msg = msg;
            return s;
        }
        case TokenKind::Import: return parse_import();
        case TokenKind::From: return parse_from_import();
        default: break;
    }
    // `type` is a soft keyword, and three tokens of lookahead settle the matter without a mark and
    // rewind. `type X = int` and `type X[T] = T` qualify; `type = 3` and `type(x)` fail the
    // second-token test and remain ordinary expression statements.
    if (at_soft("type") && kind(1) == TokenKind::Name &&
        (kind(2) == TokenKind::Equal || kind(2) == TokenKind::LeftBracket)) {
        return parse_type_alias();
    }
    return parse_expression_statement();
}

/// Expression statements and every form of assignment:
///   NAME ':' expression ['=' annotated_rhs] | (star_targets '=')+ (yield_expr | star_expressions)
///   | single_target augassign (yield_expr | star_expressions) | star_expressions
Stmt* Parser::parse_expression_statement() {
    std::uint32_t start = here();
    // The left side is read as a plain expression because its role is unknown until the following
    // token is seen. When that token is a colon, an equals sign or an augmented operator,
    // set_target_context turns the finished expression into a target.
    Expr* first = at(TokenKind::Yield) ? parse_yield_expression() : parse_star_expressions();
    if (!first) return nullptr;

    if (at(TokenKind::Colon)) {
        std::uint32_t colon = here();
        int simple = 0;
        switch (first->kind) {
            // `simple` is 1 for a bare name alone: `x: int` gives 1, while `(x): int`, `a.b: int`
            // and `a[0]: int` give 0.
            case ExprKind::Name: simple = first->parenthesized ? 0 : 1; break;
            case ExprKind::Attribute:
            case ExprKind::Subscript: break;
            // Tuples and lists can be targets of a plain `=`, so they get messages of their own
            // here instead of the general one. The error points at the start of the target, not at
            // the colon.
            case ExprKind::Tuple: return fail("only single target (not tuple) can be annotated", first->start);
            case ExprKind::List: return fail("only single target (not list) can be annotated", first->start);
            default: return fail("illegal target for annotation", first->start);
        }
        (void)colon;
        if (!set_target_context(first, TargetUse::Annotation)) return nullptr;
        bump();
        Expr* annotation = parse_expression();
        if (!annotation) return nullptr;
        // Stays null for a declaration without a value, which keeps `x: int` distinct from `x: int
        // = None`, where the value is a constant node.
        Expr* value = nullptr;
        if (eat(TokenKind::Equal)) {
            value = at(TokenKind::Yield) ? parse_yield_expression() : parse_star_expressions();
            if (!value) return nullptr;
        }
        auto* s = make<AnnAssign>(StmtKind::AnnAssign, start);
        s->target = first;
        s->annotation = annotation;
        s->value = value;
        s->simple = simple;
        return s;
    }

    if (at(TokenKind::Equal)) {
        std::size_t m = scratch_.mark();
        // `value` holds the latest expression, which becomes a target only once another `=`
        // follows it. In `a = b = 1` the loop pushes `a`, reads `b`, pushes `b` and reads `1`,
        // leaving the targets [a, b] and the value 1.
        Expr* value = first;
        while (at(TokenKind::Equal)) {
            if (!set_target_context(value, TargetUse::Assign)) return nullptr;
            scratch_.push(value);
            bump();
            value = at(TokenKind::Yield) ? parse_yield_expression() : parse_star_expressions();
            if (!value) return nullptr;
        }
        // The targets are collected after the whole chain has been read. Expressions parsed inside
        // the loop may use the same stack, but above the entries already pushed here.
        auto targets = scratch_.take<Expr*>(arena_, m);
        auto* s = make<Assign>(StmtKind::Assign, start);
        s->targets = targets;
        s->value = value;
        return s;
    }

    Operator op;
    // `op` is declared without a value and is read only inside this branch, where the call has set
    // it.
    if (augassign_operator(kind(), op)) {
        // Narrower than plain assignment: `a, b = 1, 2` is accepted above, but `a, b += 1` is
        // refused here because an augmented assignment updates a single place.
        switch (first->kind) {
            case ExprKind::Name:
            case ExprKind::Attribute:
            case ExprKind::Subscript: break;
            default: {
                std::string message = "'";
                message += describe(first);
                message += "' is an illegal expression for augmented assignment";
                return fail(std::move(message), first->start);
            }
        }
        if (!set_target_context(first, TargetUse::AugAssign)) return nullptr;
        bump();
        Expr* value = at(TokenKind::Yield) ? parse_yield_expression() : parse_star_expressions();
        if (!value) return nullptr;
        auto* s = make<AugAssign>(StmtKind::AugAssign, start);
        s->target = first;
        s->op = op;
        s->value = value;
        return s;
    }

    // No assignment token follows, so the expression is the statement. A stray token after it is
    // left for parse_simple_statements to reject.
    auto* s = make<ExprStmt>(StmtKind::Expr, start);
    s->value = first;
    return s;
}

/// type_alias: "type" NAME [type_params] '=' expression
Stmt* Parser::parse_type_alias() {
    std::uint32_t start = here();
    bump();  // type
    // The name is consumed without a test because parse_simple_statement has already seen `type`,
    // a name, and then `=` or `[`. A new caller has to make the same check.
    Expr* name = make_name(bump(), ExprContext::Store);
    Span<TypeParam*> params;
    if (at(TokenKind::LeftBracket) && !parse_type_params(params)) return nullptr;
    if (!expect(TokenKind::Equal)) return nullptr;
    Expr* value = parse_expression();
    if (!value) return nullptr;
    auto* s = make<TypeAlias>(StmtKind::TypeAlias, start);
    s->name = name;
    s->type_params = params;
    s->value = value;
    return s;
}

namespace {

/// Builds a dotted name ("a.b.c") from the current tokens: a view into the source when the
/// parts are written without spaces and need no normalisation, an arena copy otherwise.
}  // namespace

/// import_name: 'import' dotted_as_names
Stmt* Parser::parse_import() {
    std::uint32_t start = here();
    bump();
    std::size_t m = scratch_.mark();
    // Reads one dotted name and writes `out` only on success. It is called once for each
    // comma-separated entry of the import.
    auto dotted = [&](Identifier& out) -> bool {
        if (!at(TokenKind::Name)) {
            fail_syntax();
            return false;
        }
        Token first = bump();
        // `plain` says whether the text in the source can serve as the name unchanged. It starts
        // false for a non-ASCII first part, whose identifier may differ from its spelling after
        // normalisation.
        bool plain = !(first.flags & token_flags::NON_ASCII_NAME);
        std::uint32_t last_end = first.end;
        std::string built(identifier(first));
        while (at(TokenKind::Dot) && kind(1) == TokenKind::Name) {
            Token dot = bump();
            Token part = bump();
            // Each piece must begin where the previous one ended. In `os.path` the offsets meet
            // and the name stays plain; in `os . path` the dot starts one past the end of `os`, so
            // the name has to come from `built`.
            if (dot.start != last_end || part.start != dot.end || (part.flags & token_flags::NON_ASCII_NAME)) plain = false;
            built += '.';
            built += identifier(part);
            last_end = part.end;
        }
        // The loop above stops at a dot that has no name after it, so a dot still waiting here
        // means input such as `import a.`.
        if (at(TokenKind::Dot)) {
            fail_syntax();
            return false;
        }
        // With `import os.path` at offset 0, the name runs from 7 to 14 and becomes a 7-character
        // slice of the source. Otherwise `built`, a local string that dies on return, is copied to
        // the arena so that the node can keep the name.
        out = plain ? src_.substr(first.start, last_end - first.start) : arena_.copy_string(built);
        return true;
    };
    do {
        std::uint32_t alias_start = here();
        Identifier name;
        if (!dotted(name)) return nullptr;
        Identifier asname;
        if (eat(TokenKind::As)) {
            if (!at(TokenKind::Name)) return fail_syntax();
            asname = identifier(bump());
        }
        // The alias is made after its optional `as` part has been read, so its range takes in both
        // names.
        auto* a = make_located<Alias>(alias_start);
        a->name = name;
        a->asname = asname;
        scratch_.push(a);
    } while (eat(TokenKind::Comma));
    auto names = scratch_.take<Alias*>(arena_, m);
    auto* s = make<Import>(StmtKind::Import, start);
    s->names = names;
    return s;
}

/// import_from: 'from' ('.' | '...')* dotted_name 'import' import_from_targets
///            | 'from' ('.' | '...')+ 'import' import_from_targets
Stmt* Parser::parse_from_import() {
    std::uint32_t start = here();
    bump();
    int level = 0;
    for (;;) {
        // Three adjacent dots arrive as one Ellipsis token, so both kinds must be counted. `from
        // ....a import b` is an Ellipsis plus a Dot, giving level 4.
        if (eat(TokenKind::Dot)) ++level;
        else if (eat(TokenKind::Ellipsis)) level += 3;
        else break;
    }
    Identifier module;
    // The module name may be left out only after at least one dot: `from . import a` is valid and
    // leaves `module` empty, `from import a` is not.
    if (level == 0 && at(TokenKind::Import)) return fail_syntax();
    if (!at(TokenKind::Import)) {
        if (!at(TokenKind::Name)) return fail_syntax();
        Token first = bump();
        bool plain = !(first.flags & token_flags::NON_ASCII_NAME);
        std::uint32_t last_end = first.end;
        std::string built(identifier(first));
        // The same slice-or-copy choice as in parse_import. Here a dot without a following name
        // fails inside the loop, so no check is needed after it.
        while (at(TokenKind::Dot)) {
            Token dot = bump();
            if (!at(TokenKind::Name)) return fail_syntax();
            Token part = bump();
            if (dot.start != last_end || part.start != dot.end || (part.flags & token_flags::NON_ASCII_NAME)) plain = false;
            built += '.';
            built += identifier(part);
            last_end = part.end;
        }
        module = plain ? src_.substr(first.start, last_end - first.start) : arena_.copy_string(built);
    }
    if (!expect(TokenKind::Import)) return nullptr;
    std::size_t m = scratch_.mark();
    // A star import becomes a single alias named `*`. The star is not looked for in the other
    // branch, so `from a import (*)` fails there for want of a name.
    if (at(TokenKind::Star)) {
        std::uint32_t star = here();
        bump();
        auto* a = make_located<Alias>(star);
        a->name = "*";
        scratch_.push(a);
    } else {
        bool parens = eat(TokenKind::LeftParen);
        for (;;) {
            if (!at(TokenKind::Name)) return fail_syntax();
            std::uint32_t alias_start = here();
            Identifier name = identifier(bump());
            Identifier asname;
            if (eat(TokenKind::As)) {
                if (!at(TokenKind::Name)) return fail_syntax();
                asname = identifier(bump());
            }
            auto* a = make_located<Alias>(alias_start);
            a->name = name;
            a->asname = asname;
            scratch_.push(a);
            if (!at(TokenKind::Comma)) break;
            // The comma's position is saved before it is consumed, so that the error below can
            // point at the comma and not at the end of the line.
            std::uint32_t comma = here();
            bump();
            // Inside parentheses a trailing comma is fine: for `(a, b,)` the loop ends here and
            // the closing parenthesis is consumed below.
            if (parens && at(TokenKind::RightParen)) break;
            if (!parens && (at(TokenKind::Newline) || at(TokenKind::Semicolon) || at(TokenKind::EndMarker)))
                return fail("trailing comma not allowed without surrounding parentheses", comma);
        }
        if (parens && !expect(TokenKind::RightParen)) return nullptr;
    }
    auto names = scratch_.take<Alias*>(arena_, m);
    auto* s = make<ImportFrom>(StmtKind::ImportFrom, start);
    s->module = module;
    s->names = names;
    s->level = level;
    return s;
}

/// block: NEWLINE INDENT statements DEDENT | simple_stmts. Precondition: ':' consumed.
/// A compound statement built after its block ends where its last token does: the end of
/// its last body statement, or of a ';' written after it (as CPython counts it).
bool Parser::parse_block(Span<Stmt*>& out) {
    // Blocks nest on one shared stack. An inner block pushes above its own mark and takes those
    // entries off again, so the statements an outer block has already gathered stay in place
    // beneath.
    std::size_t m = scratch_.mark();
    if (at(TokenKind::Newline)) {
        bump();
        if (!at(TokenKind::Indent)) {
            fail("expected an indented block", here());
            return false;
        }
        bump();
        while (!at(TokenKind::Dedent)) {
            // Input may end while the block is still open. The loop then stops at the end marker,
            // and the eat after it simply finds no Dedent to consume.
            if (at(TokenKind::EndMarker)) break;
            // Each pass has to consume at least one token, or the loop would spin forever on the
            // same one; the assert checks this in debug builds.
            std::size_t before = consumed_;
            if (!parse_statement(scratch_)) return false;
            assert(consumed_ != before);
            (void)before;
        }
        eat(TokenKind::Dedent);
    } else {
        // A body on the header's line takes simple statements only: `if x: a; b` gives a body of
        // two, while `if x: while y: z` is rejected.
        if (!parse_simple_statements(scratch_)) return false;
    }
    out = scratch_.take<Stmt*>(arena_, m);
    return true;
}

Stmt* Parser::parse_compound_statement() {
    std::uint32_t start = here();
    switch (kind()) {
        // `start` is passed to the helpers that also have an async form, so that the node begins
        // at `async` when there is one.
        case TokenKind::Def: return parse_function_def(start, {}, false);
        case TokenKind::Class: return parse_class_def({});
        case TokenKind::If: return parse_if();
        case TokenKind::While: return parse_while();
        case TokenKind::For: return parse_for(start, false);
        case TokenKind::With: return parse_with(start, false);
        case TokenKind::Try: return parse_try();
        case TokenKind::At: return parse_decorated();
        case TokenKind::Async:
            switch (kind(1)) {
                // parse_function_def skips `async` itself, so the token is left in place here.
                // parse_for and parse_with expect to be called at their own keyword, so `async` is
                // consumed for them first.
                case TokenKind::Def: return parse_function_def(start, {}, true);
                case TokenKind::For: bump(); return parse_for(start, true);
                case TokenKind::With: bump(); return parse_with(start, true);
                default: bump(); return fail_syntax();
            }
        default: return fail_syntax();
    }
}

/// decorators: ('@' named_expression NEWLINE)+, then a function or class definition.
Stmt* Parser::parse_decorated() {
    std::size_t m = scratch_.mark();
    while (at(TokenKind::At)) {
        bump();
        Expr* e = parse_named_expression();
        if (!e) return nullptr;
        if (!expect(TokenKind::Newline)) return nullptr;
        scratch_.push(e);
    }
    // The decorators are moved to the arena before the definition is parsed, since its body
    // gathers statements on the same stack.
    auto decorators = scratch_.take<Expr*>(arena_, m);
    // Taken after the decorators, so a decorated definition starts at `def`, `async` or `class`
    // and not at the first `@`.
    std::uint32_t start = here();
    if (at(TokenKind::Def)) return parse_function_def(start, decorators, false);
    if (at(TokenKind::Async) && kind(1) == TokenKind::Def) return parse_function_def(start, decorators, true);
    if (at(TokenKind::Class)) return parse_class_def(decorators);
    return fail_syntax();
}

/// function_def_raw: ['async'] 'def' NAME [type_params] '(' [params] ')' ['->' expression] ':' block
Stmt* Parser::parse_function_def(std::uint32_t start, Span<Expr*> decorators, bool is_async) {
    if (is_async) bump();
    bump();  // def
    if (!at(TokenKind::Name)) return fail_syntax();
    Identifier name = identifier(bump());
    Span<TypeParam*> type_params;
    if (at(TokenKind::LeftBracket) && !parse_type_params(type_params)) return nullptr;
    if (!expect(TokenKind::LeftParen)) return nullptr;
    // parse_parameters is told which token closes the list but leaves it unread, which is why the
    // closing parenthesis is expected separately below.
    Arguments* args = parse_parameters(false, TokenKind::RightParen);
    if (!args) return nullptr;
    if (!expect(TokenKind::RightParen)) return nullptr;
    Expr* returns = nullptr;
    if (eat(TokenKind::RightArrow)) {
        returns = parse_expression();
        if (!returns) return nullptr;
    }
    if (!expect(TokenKind::Colon)) return nullptr;
    Span<Stmt*> body;
    if (!parse_block(body)) return nullptr;
    // Made after the body, so that the node's range reaches the end of the function. A missing
    // `->` leaves `returns` null, and an undecorated function gets an empty list.
    auto* s = make<FunctionDef>(is_async ? StmtKind::AsyncFunctionDef : StmtKind::FunctionDef, start);
    s->name = name;
    s->args = args;
    s->body = body;
    s->decorator_list = decorators;
    s->returns = returns;
    s->type_params = type_params;
    return s;
}

/// class_def_raw: 'class' NAME [type_params] ['(' [arguments] ')'] ':' block
Stmt* Parser::parse_class_def(Span<Expr*> decorators) {
    std::uint32_t start = here();
    bump();
    if (!at(TokenKind::Name)) return fail_syntax();
    Identifier name = identifier(bump());
    Span<TypeParam*> type_params;
    if (at(TokenKind::LeftBracket) && !parse_type_params(type_params)) return nullptr;
    Span<Expr*> bases;
    Span<Keyword*> keywords;
    if (eat(TokenKind::LeftParen)) {
        // This call also consumes the closing parenthesis, so the next token expected is the
        // colon. For `class A(B, metaclass=M)` it puts `B` in the bases and `metaclass=M` in the
        // keywords.
        if (!parse_call_arguments(bases, keywords, false)) return nullptr;
    }
    if (!expect(TokenKind::Colon)) return nullptr;
    Span<Stmt*> body;
    if (!parse_block(body)) return nullptr;
    auto* s = make<ClassDef>(StmtKind::ClassDef, start);
    s->name = name;
    s->bases = bases;
    s->keywords = keywords;
    s->body = body;
    s->decorator_list = decorators;
    s->type_params = type_params;
    return s;
}

/// else_block: 'else' ':' block. Precondition: at 'else'.
bool Parser::parse_else_block(Span<Stmt*>& out) {
    bump();
    if (!expect(TokenKind::Colon)) return false;
    return parse_block(out);
}

/// if_stmt: 'if' named_expression ':' block (elif_stmt | [else_block]). The elif chain is
/// built in a loop (each elif an If alone in the previous orelse), so long chains cost no
/// stack.
Stmt* Parser::parse_if() {
    If* first = nullptr;
    If* last = nullptr;
    for (;;) {
        std::uint32_t start = here();
        bump();  // if / elif
        Expr* test = parse_named_expression();
        if (!test) return nullptr;
        if (!expect(TokenKind::Colon)) return nullptr;
        Span<Stmt*> body;
        if (!parse_block(body)) return nullptr;
        auto* s = make<If>(StmtKind::If, start);
        s->test = test;
        s->body = body;
        // The first pass sets the head that is returned, and later passes hang on the link before
        // them. For `if a`, `elif b`, `else`, the result is an If for `a` whose orelse holds just
        // the If for `b`, which in turn owns the else body.
        if (last == nullptr) {
            first = s;
        } else {
            // The Span refers to storage it does not own, so the one-element array has to live in
            // the arena; a local variable would be gone when this method returns.
            Stmt** slot = static_cast<Stmt**>(arena_.allocate(sizeof(Stmt*), alignof(Stmt*)));
            *slot = s;
            last->orelse = Span<Stmt*>{slot, 1};
        }
        last = s;
        if (!at(TokenKind::Elif)) break;
    }
    if (at(TokenKind::Else)) {
        Span<Stmt*> orelse;
        if (!parse_else_block(orelse)) return nullptr;
        // The else body belongs to the last link. The walk below stops at `last` and so does not
        // follow this orelse, whose first statement need not be an If.
        last->orelse = orelse;
        // This node was made before its else block was read, so its recorded end is too early and
        // has to be moved.
        last->end = prev_end_;
    }
    // Every link of the chain ends where its last branch does.
    for (If* link = first; link != last; link = static_cast<If*>(link->orelse[0])) link->end = last->end;
    return first;
}

/// while_stmt: 'while' named_expression ':' block [else_block]
Stmt* Parser::parse_while() {
    std::uint32_t start = here();
    bump();
    Expr* test = parse_named_expression();
    if (!test) return nullptr;
    if (!expect(TokenKind::Colon)) return nullptr;
    Span<Stmt*> body;
    if (!parse_block(body)) return nullptr;
    Span<Stmt*> orelse;
    if (at(TokenKind::Else) && !parse_else_block(orelse)) return nullptr;
    // Unlike parse_if, the node is made after the else block, so its end needs no correction.
    auto* s = make<While>(StmtKind::While, start);
    s->test = test;
    s->body = body;
    s->orelse = orelse;
    return s;
}

/// for_stmt: ['async'] 'for' star_targets 'in' star_expressions ':' block [else_block]
/// Precondition: at 'for' (an 'async' already consumed).
Stmt* Parser::parse_for(std::uint32_t start, bool is_async) {
    bump();
    // Targets have a parser of their own because a general expression would swallow the `in`: the
    // `x in y` of `for x in y` would be read as a comparison.
    Expr* target = parse_star_targets();
    if (!target) return nullptr;
    if (!set_target_context(target, TargetUse::For)) return nullptr;
    if (!expect(TokenKind::In)) return nullptr;
    Expr* iter = parse_star_expressions();
    if (!iter) return nullptr;
    if (!expect(TokenKind::Colon)) return nullptr;
    Span<Stmt*> body;
    if (!parse_block(body)) return nullptr;
    Span<Stmt*> orelse;
    if (at(TokenKind::Else) && !parse_else_block(orelse)) return nullptr;
    auto* s = make<For>(is_async ? StmtKind::AsyncFor : StmtKind::For, start);
    s->target = target;
    s->iter = iter;
    s->body = body;
    s->orelse = orelse;
    return s;
}

/// with_stmt: ['async'] 'with' '(' ','.with_item+ ','? ')' ':' block
///          | ['async'] 'with' ','.with_item+ ':' block
/// with_item: expression 'as' star_target &(',' | ')' | ':') | expression
/// Precondition: at 'with'. The parenthesised form is tried first and abandoned when the
/// parentheses turn out to belong to an expression, e.g. `with (a, b) as c:`.
Stmt* Parser::parse_with(std::uint32_t start, bool is_async) {
    bump();
    std::size_t m = scratch_.mark();
    // Reads items for both forms and pushes them on scratch_. With `in_parens` set, a closing
    // parenthesis may follow a target or a trailing comma; without it, a comma must be followed by
    // another item.
    auto parse_items = [&](bool in_parens) -> bool {
        for (;;) {
            Expr* context = parse_expression();
            if (!context) return false;
            Expr* vars = nullptr;
            if (eat(TokenKind::As)) {
                vars = parse_star_target();
                if (!vars) return false;
                if (!set_target_context(vars, TargetUse::With)) return false;
                // A target must be followed by a comma, a colon or, in the parenthesised form, the
                // closing parenthesis. During the first attempt a failure here leads to the rewind
                // below, not straight to an error.
                if (!at(TokenKind::Comma) && !at(TokenKind::Colon) && !(in_parens && at(TokenKind::RightParen))) {
                    fail_syntax();
                    return false;
                }
            }
            auto* item = arena_.make<WithItem>();
            item->context_expr = context;
            item->optional_vars = vars;
            scratch_.push(item);
            if (!eat(TokenKind::Comma)) return true;
            if (in_parens && at(TokenKind::RightParen)) return true;
        }
    };
    bool done = false;
    if (at(TokenKind::LeftParen)) {
        Mark mk = mark();
        bump();
        // The colon right after the parenthesis decides the form. `with (a, b):` has two items,
        // whereas in `with (a, b) as c:` the next token is `as`, so the parser rewinds and reads
        // one item: the tuple, bound to `c`.
        if (parse_items(true) && eat(TokenKind::RightParen) && at(TokenKind::Colon)) {
            done = true;
        } else {
            // An error token would still be there on a second reading, so the failure is reported
            // at once instead of trying the other form.
            if (tok().kind == TokenKind::Error) {
                release();
                fail_syntax();
                return nullptr;
            }
            reset(mk);
        }
        release();
    }
    if (!done && !parse_items(false)) return nullptr;
    // The items leave scratch_ before the body is parsed, because parse_block collects its
    // statements there.
    auto items = scratch_.take<WithItem*>(arena_, m);
    if (!expect(TokenKind::Colon)) return nullptr;
    Span<Stmt*> body;
    if (!parse_block(body)) return nullptr;
    auto* s = make<With>(is_async ? StmtKind::AsyncWith : StmtKind::With, start);
    s->items = items;
    s->body = body;
    return s;
}

/// try_stmt: 'try' ':' block finally_block
///         | 'try' ':' block except_block+ [else_block] [finally_block]
///         | 'try' ':' block except_star_block+ [else_block] [finally_block]
Stmt* Parser::parse_try() {
    std::uint32_t start = here();
    bump();
    if (!expect(TokenKind::Colon)) return nullptr;
    Span<Stmt*> body;
    if (!parse_block(body)) return nullptr;
    // Handlers gather on scratch2_ while the statements of their bodies gather on scratch_. A try
    // nested in a handler marks and takes its own part of scratch2_, leaving the outer handlers
    // below it.
    std::size_t m = scratch2_.mark();
    int star = -1;  // unknown until the first handler
    while (at(TokenKind::Except)) {
        std::uint32_t handler_start = here();
        bump();
        bool this_star = eat(TokenKind::Star);
        if (star == -1) star = this_star ? 1 : 0;
        // The first handler fixes the kind and each later one must agree, so `except A:` followed
        // by `except* B:` fails at the start of the second handler.
        if ((star == 1) != this_star) return fail("cannot have both 'except' and 'except*' on the same 'try'", handler_start);
        Expr* type = nullptr;
        Identifier name;
        if (at(TokenKind::Colon)) {
            // A bare `except:` is allowed and leaves `type` null, but `except*:` must name what it
            // matches.
            if (this_star) return fail("expected one or more exception types", here());
        } else {
            type = parse_expression();
            if (!type) return nullptr;
            // parse_expression stops at the comma in `except A, B:`, so the unparenthesised list
            // is noticed here and reported from its first type. `except (A, B):` arrives as one
            // tuple expression and passes.
            if (at(TokenKind::Comma)) return fail("multiple exception types must be parenthesized", type->start);
            if (eat(TokenKind::As)) {
                if (!at(TokenKind::Name)) return fail_syntax();
                name = identifier(bump());
            }
        }
        if (!expect(TokenKind::Colon)) return nullptr;
        Span<Stmt*> handler_body;
        if (!parse_block(handler_body)) return nullptr;
        auto* h = make_located<ExceptHandler>(handler_start);
        h->type = type;
        h->name = name;
        h->body = handler_body;
        scratch2_.push(h);
    }
    auto handlers = scratch2_.take<ExceptHandler*>(arena_, m);
    Span<Stmt*> orelse;
    Span<Stmt*> finalbody;
    if (at(TokenKind::Else)) {
        // An else clause needs at least one handler before it, so `try` followed directly by
        // `else` is refused even if a `finally` comes later.
        if (handlers.empty()) return fail_syntax();
        if (!parse_else_block(orelse)) return nullptr;
    }
    if (at(TokenKind::Finally)) {
        bump();
        if (!expect(TokenKind::Colon)) return nullptr;
        if (!parse_block(finalbody)) return nullptr;
    }
    if (handlers.empty() && finalbody.empty()) return fail("expected 'except' or 'finally' block", here());
    // With no handlers `star` is still -1, so a try that has just a finally block becomes a plain
    // Try.
    auto* s = make<Try>(star == 1 ? StmtKind::TryStar : StmtKind::Try, start);
    s->body = body;
    s->handlers = handlers;
    s->orelse = orelse;
    s->finalbody = finalbody;
    return s;
}

/// match_stmt: "match" subject_expr ':' NEWLINE INDENT case_block+ DEDENT
/// subject_expr: star_named_expression ',' star_named_expressions? | named_expression
/// Returns nullptr without committing (match_committed_ false) when this is not a match
/// statement, so the caller can parse an expression statement instead.
Stmt* Parser::parse_match() {
    match_committed_ = false;
    std::uint32_t start = here();
    bump();  // match
    std::uint32_t subject_start = here();
    // Failures up to the colon check return with the flag still false, which tells parse_statement
    // that it may rewind and read the line as an expression statement.
    Expr* subject = parse_star_named_expression();
    if (!subject) return nullptr;
    if (at(TokenKind::Comma)) {
        std::size_t m = scratch_.mark();
        scratch_.push(subject);
        while (eat(TokenKind::Comma)) {
            // A trailing comma before the colon still makes a tuple: `match a,:` has a one-element
            // tuple as its subject, whereas `match a:` has `a` itself.
            if (at(TokenKind::Colon)) break;
            Expr* e = parse_star_named_expression();
            if (!e) return nullptr;
            scratch_.push(e);
        }
        auto elts = scratch_.take<Expr*>(arena_, m);
        auto* t = make<Tuple>(ExprKind::Tuple, subject_start);
        t->elts = elts;
        t->ctx = ExprContext::Load;
        subject = t;
    } else if (subject->kind == ExprKind::Starred) {
        // A starred subject needs a comma to form a tuple, so `match *a:` is refused while `match
        // *a,:` is accepted.
        return fail_syntax();
    }
    // The newline is what separates a match header from an annotation. In `match[x]: int = 3` the
    // subject would be `[x]`, but a name follows the colon, so the attempt ends here and the line
    // is parsed as an annotated assignment.
    if (!at(TokenKind::Colon) || kind(1) != TokenKind::Newline) return fail_syntax();
    bump();
    bump();
    Stmt* s = parse_match_cases(start, subject);
    // Past `match subject:` NEWLINE nothing else can parse; an inner speculative match may
    // have cleared the flag, so it is set once more here.
    match_committed_ = true;
    return s;
}

/// INDENT case_block+ DEDENT, the rest of a match statement.
/// case_block: "case" patterns guard? ':' block
Stmt* Parser::parse_match_cases(std::uint32_t start, Expr* subject) {
    if (!at(TokenKind::Indent)) return fail("expected an indented block", here());
    bump();
    std::size_t m = scratch2_.mark();
    while (!at(TokenKind::Dedent) && !at(TokenKind::EndMarker)) {
        // `case` is a soft keyword, tested here at the start of each entry. A match block holds
        // nothing but case blocks, so any other statement at this level is an error.
        if (!at_soft("case")) return fail_syntax();
        bump();
        Pattern* pattern = parse_patterns();
        if (!pattern) return nullptr;
        Expr* guard = nullptr;
        if (eat(TokenKind::If)) {
            guard = parse_named_expression();
            if (!guard) return nullptr;
        }
        if (!expect(TokenKind::Colon)) return nullptr;
        Span<Stmt*> body;
        if (!parse_block(body)) return nullptr;
        auto* c = arena_.make<MatchCase>();
        c->pattern = pattern;
        c->guard = guard;
        c->body = body;
        // A match nested in a case body uses scratch2_ too, but above this method's mark, and has
        // taken its entries off by the time this case is pushed.
        scratch2_.push(c);
    }
    auto cases = scratch2_.take<MatchCase*>(arena_, m);
    // The grammar asks for at least one case, so an empty block is an error and not an empty
    // Match.
    if (cases.empty()) return fail_syntax();
    // The Dedent is optional because the loop also stops at the end marker.
    eat(TokenKind::Dedent);
    auto* s = make<Match>(StmtKind::Match, start);
    s->subject = subject;
    s->cases = cases;
    return s;
}

}  // namespace vestigo::py::detail
