/*
 * Hands the direct children of a syntax-tree node to a callback, each as a pointer tagged with its
 * node type. for_each_child switches on the tag, casts the pointer back to its struct and, for
 * statements, expressions, patterns and type parameters, switches again on the node's own kind. It
 * goes down one level only: a caller walks a whole tree by storing the NodeRefs it receives and
 * passing them back in later. The order of visits is the order of the calls within each case,
 * which is not always source order.
 */
#pragma once
// Generic access to the children of any syntax-tree node, for walks that do not care about
// node kinds (range checks, counting, searching). Walks keep their own explicit stack:
// trees may be far deeper than the thread's stack allows recursion.

#include <cstdint>

#include "python/ast.h"

namespace vestigo::py::ast {

/// A pointer to any node, with what it points to.
struct NodeRef {
    enum class Type : std::uint8_t {
        Stmt, Expr, Pattern, TypeParam, Arg, Arguments, Keyword, Alias, WithItem, Comprehension,
        ExceptHandler, MatchCase
    };
    // Has to name the struct that `node` really points to: the casts from const void* are
    // unchecked, so a wrong tag reads the memory as another type.
    Type type;
    const void* node;

    /// The node's byte range, or null for the kinds without one (withitem, comprehension,
    /// match_case).
    const Located* located() const {
        // Each case casts to the concrete struct first and lets the conversion to Located follow,
        // so the compiler applies the base class's offset. Casting the void pointer straight to
        // Located would only work with that base at offset zero.
        switch (type) {
            case Type::WithItem:
            case Type::Comprehension:
            case Type::MatchCase: return nullptr;
            case Type::Stmt: return static_cast<const Stmt*>(node);
            case Type::Expr: return static_cast<const Expr*>(node);
            case Type::Pattern: return static_cast<const Pattern*>(node);
            case Type::TypeParam: return static_cast<const TypeParam*>(node);
            case Type::Arg: return static_cast<const Arg*>(node);
            case Type::Arguments: return static_cast<const Arguments*>(node);
            case Type::Keyword: return static_cast<const Keyword*>(node);
            case Type::Alias: return static_cast<const Alias*>(node);
            case Type::ExceptHandler: return static_cast<const ExceptHandler*>(node);
        }
        // Reached only with a tag outside the enumerators. With no default case, a compiler can
        // warn when a new type is not handled above.
        return nullptr;
    }
};

/// Calls `visit(NodeRef, bool is_decorator)` for each direct child of `n` that is present,
/// in field order. `is_decorator` is true for decorator expressions, which lie before their
/// definition's range.
template <class F>
void for_each_child(NodeRef n, F&& visit) {
    using T = NodeRef::Type;
    // `s`, `e` and `p` drop null pointers, so the cases below can pass optional fields without a
    // test. The list helpers built on them skip null elements in the same way.
    auto s = [&](const Stmt* c) { if (c) visit(NodeRef{T::Stmt, c}, false); };
    auto e = [&](const Expr* c) { if (c) visit(NodeRef{T::Expr, c}, false); };
    auto p = [&](const Pattern* c) { if (c) visit(NodeRef{T::Pattern, c}, false); };
    auto stmts = [&](Span<Stmt*> l) { for (const Stmt* c : l) s(c); };
    auto exprs = [&](Span<Expr*> l) { for (const Expr* c : l) e(c); };
    auto patterns = [&](Span<Pattern*> l) { for (const Pattern* c : l) p(c); };
    // Calls visit directly because `e` would pass false; this is the one place that passes true.
    // Like the type parameter, keyword and comprehension helpers, it does not test for null, so
    // these lists must hold none.
    auto decorators = [&](Span<Expr*> l) { for (const Expr* c : l) visit(NodeRef{T::Expr, c}, true); };
    auto type_params = [&](Span<TypeParam*> l) { for (const TypeParam* c : l) visit(NodeRef{T::TypeParam, c}, false); };
    auto keywords = [&](Span<Keyword*> l) { for (const Keyword* c : l) visit(NodeRef{T::Keyword, c}, false); };
    auto args = [&](const Arguments* a) { if (a) visit(NodeRef{T::Arguments, a}, false); };
    auto generators = [&](Span<Comprehension*> l) { for (const Comprehension* c : l) visit(NodeRef{T::Comprehension, c}, false); };

    switch (n.type) {
        case T::Stmt: {
            auto* st = static_cast<const Stmt*>(n.node);
            switch (st->kind) {
                case StmtKind::FunctionDef:
                case StmtKind::AsyncFunctionDef: {
                    // Both kinds are read through the one FunctionDef struct; a walk that must
                    // tell them apart has to look at the statement's kind. The for, with and try
                    // pairs below work alike.
                    auto* f = st->as<FunctionDef>();
                    // Decorators, type parameters, parameters, return annotation and body are
                    // visited as they stand in the source.
                    decorators(f->decorator_list);
                    type_params(f->type_params);
                    args(f->args);
                    e(f->returns);
                    stmts(f->body);
                    break;
                }
                case StmtKind::ClassDef: {
                    auto* c = st->as<ClassDef>();
                    decorators(c->decorator_list);
                    type_params(c->type_params);
                    // Bases come before keywords even where the source mixes them, as in class
                    // C(metaclass=M, *bases).
                    exprs(c->bases);
                    keywords(c->keywords);
                    stmts(c->body);
                    break;
                }
                // A bare `return` has a null value and so yields no child.
                case StmtKind::Return: e(st->as<Return>()->value); break;
                case StmtKind::Delete: exprs(st->as<Delete>()->targets); break;
                // `a = b = 1` visits a, b and then 1: the targets from left to right, the value
                // last.
                case StmtKind::Assign: exprs(st->as<Assign>()->targets); e(st->as<Assign>()->value); break;
                case StmtKind::TypeAlias:
                    e(st->as<TypeAlias>()->name);
                    type_params(st->as<TypeAlias>()->type_params);
                    e(st->as<TypeAlias>()->value);
                    break;
                case StmtKind::AugAssign: e(st->as<AugAssign>()->target); e(st->as<AugAssign>()->value); break;
                case StmtKind::AnnAssign:
                    e(st->as<AnnAssign>()->target);
                    e(st->as<AnnAssign>()->annotation);
                    // Null for a bare annotation such as `x: int`, which yields only the target
                    // and the annotation.
                    e(st->as<AnnAssign>()->value);
                    break;
                case StmtKind::For:
                case StmtKind::AsyncFor: {
                    auto* f = st->as<For>();
                    e(f->target);
                    e(f->iter);
                    stmts(f->body);
                    // An empty else block is an empty list, so nothing is visited for it.
                    stmts(f->orelse);
                    break;
                }
                case StmtKind::While: e(st->as<While>()->test); stmts(st->as<While>()->body); stmts(st->as<While>()->orelse); break;
                case StmtKind::If: e(st->as<If>()->test); stmts(st->as<If>()->body); stmts(st->as<If>()->orelse); break;
                case StmtKind::With:
                case StmtKind::AsyncWith:
                    // Each item is visited as a node of its own; its expressions appear only when
                    // that WithItem is expanded in turn. The same holds for match cases and
                    // exception handlers.
                    for (const WithItem* w : st->as<With>()->items) visit(NodeRef{T::WithItem, w}, false);
                    stmts(st->as<With>()->body);
                    break;
                case StmtKind::Match:
                    e(st->as<Match>()->subject);
                    for (const MatchCase* c : st->as<Match>()->cases) visit(NodeRef{T::MatchCase, c}, false);
                    break;
                case StmtKind::Raise: e(st->as<Raise>()->exc); e(st->as<Raise>()->cause); break;
                case StmtKind::Try:
                case StmtKind::TryStar: {
                    auto* t = st->as<Try>();
                    stmts(t->body);
                    for (const ExceptHandler* h : t->handlers) visit(NodeRef{T::ExceptHandler, h}, false);
                    stmts(t->orelse);
                    stmts(t->finalbody);
                    break;
                }
                case StmtKind::Assert: e(st->as<Assert>()->test); e(st->as<Assert>()->msg); break;
                case StmtKind::Import:
                    for (const Alias* a : st->as<Import>()->names) visit(NodeRef{T::Alias, a}, false);
                    break;
                case StmtKind::ImportFrom:
                    // Only the aliases are handed on. A walk that needs the module has to read it
                    // from the ImportFrom statement itself.
                    for (const Alias* a : st->as<ImportFrom>()->names) visit(NodeRef{T::Alias, a}, false);
                    break;
                // The kind is called Expr but its struct is ExprStmt; ast::Expr is the expression
                // it wraps.
                case StmtKind::Expr: e(st->as<ExprStmt>()->value); break;
                // These yield nothing, so a walk that looks for the names in a global or nonlocal
                // statement must handle the statement itself.
                case StmtKind::Global:
                case StmtKind::Nonlocal:
                case StmtKind::Pass:
                case StmtKind::Break:
                case StmtKind::Continue: break;
            }
            break;
        }
        case T::Expr: {
            auto* x = static_cast<const Expr*>(n.node);
            switch (x->kind) {
                case ExprKind::BoolOp: exprs(x->as<BoolOp>()->values); break;
                case ExprKind::NamedExpr: e(x->as<NamedExpr>()->target); e(x->as<NamedExpr>()->value); break;
                case ExprKind::BinOp: e(x->as<BinOp>()->left); e(x->as<BinOp>()->right); break;
                case ExprKind::UnaryOp: e(x->as<UnaryOp>()->operand); break;
                case ExprKind::Lambda: args(x->as<Lambda>()->args); e(x->as<Lambda>()->body); break;
                case ExprKind::IfExp: e(x->as<IfExp>()->body); e(x->as<IfExp>()->test); e(x->as<IfExp>()->orelse); break;
                case ExprKind::Dict: {
                    auto* d = x->as<Dict>();
                    // Keys and values are parallel lists, visited in pairs; keys must be at least
                    // as long as values. A null key, which is how Python's own tree marks `**d`,
                    // is skipped: {"a": 1, **d} gives "a", 1, d.
                    for (std::uint32_t i = 0; i < d->values.size; ++i) {
                        e(d->keys[i]);
                        e(d->values[i]);
                    }
                    break;
                }
                case ExprKind::Set: exprs(x->as<Set>()->elts); break;
                case ExprKind::ListComp: e(x->as<ListComp>()->elt); generators(x->as<ListComp>()->generators); break;
                case ExprKind::SetComp: e(x->as<SetComp>()->elt); generators(x->as<SetComp>()->generators); break;
                case ExprKind::DictComp:
                    e(x->as<DictComp>()->key);
                    e(x->as<DictComp>()->value);
                    generators(x->as<DictComp>()->generators);
                    break;
                case ExprKind::GeneratorExp: e(x->as<GeneratorExp>()->elt); generators(x->as<GeneratorExp>()->generators); break;
                case ExprKind::Await: e(x->as<Await>()->value); break;
                case ExprKind::Yield: e(x->as<Yield>()->value); break;
                case ExprKind::YieldFrom: e(x->as<YieldFrom>()->value); break;
                // `a < b < c` visits a, b and c; the operators are not handed over as nodes.
                case ExprKind::Compare: e(x->as<Compare>()->left); exprs(x->as<Compare>()->comparators); break;
                // Positional arguments come before keywords even where the source has them the
                // other way round, as in f(k=1, *rest).
                case ExprKind::Call: e(x->as<Call>()->func); exprs(x->as<Call>()->args); keywords(x->as<Call>()->keywords); break;
                // The format spec is an expression too, so a walk also reaches a nested field such
                // as `w` in f"{x:{w}}". It is skipped when null.
                case ExprKind::FormattedValue: e(x->as<FormattedValue>()->value); e(x->as<FormattedValue>()->format_spec); break;
                case ExprKind::JoinedStr: exprs(x->as<JoinedStr>()->values); break;
                case ExprKind::Constant: break;
                case ExprKind::Attribute: e(x->as<Attribute>()->value); break;
                case ExprKind::Subscript: e(x->as<Subscript>()->value); e(x->as<Subscript>()->slice); break;
                case ExprKind::Starred: e(x->as<Starred>()->value); break;
                case ExprKind::Name: break;
                case ExprKind::List: exprs(x->as<List>()->elts); break;
                case ExprKind::Tuple: exprs(x->as<Tuple>()->elts); break;
                // Any bound may be missing: x[1:] yields only the lower one.
                case ExprKind::Slice: e(x->as<Slice>()->lower); e(x->as<Slice>()->upper); e(x->as<Slice>()->step); break;
            }
            break;
        }
        case T::Pattern: {
            auto* pt = static_cast<const Pattern*>(n.node);
            switch (pt->kind) {
                case PatternKind::MatchValue: e(pt->as<MatchValue>()->value); break;
                case PatternKind::MatchSingleton:
                case PatternKind::MatchStar: break;
                case PatternKind::MatchSequence: patterns(pt->as<MatchSequence>()->patterns); break;
                case PatternKind::MatchMapping: {
                    auto* m = pt->as<MatchMapping>();
                    // Keys and patterns are parallel, so patterns must be at least as long as
                    // keys. {"a": x, "b": y} gives "a", x, "b", y.
                    for (std::uint32_t i = 0; i < m->keys.size; ++i) {
                        e(m->keys[i]);
                        p(m->patterns[i]);
                    }
                    break;
                }
                case PatternKind::MatchClass:
                    e(pt->as<MatchClass>()->cls);
                    patterns(pt->as<MatchClass>()->patterns);
                    // Point(1, y=2) visits Point, then 1, then 2. The attribute name `y` is not
                    // handed over.
                    patterns(pt->as<MatchClass>()->kwd_patterns);
                    break;
                // A wildcard or a plain capture name has no inner pattern, so the null is skipped
                // and nothing is visited.
                case PatternKind::MatchAs: p(pt->as<MatchAs>()->pattern); break;
                case PatternKind::MatchOr: patterns(pt->as<MatchOr>()->patterns); break;
            }
            break;
        }
        case T::TypeParam: {
            auto* tp = static_cast<const TypeParam*>(n.node);
            switch (tp->kind) {
                case TypeParamKind::TypeVar: e(tp->as<TypeVar>()->bound); e(tp->as<TypeVar>()->default_value); break;
                case TypeParamKind::ParamSpec: e(tp->as<ParamSpec>()->default_value); break;
                case TypeParamKind::TypeVarTuple: e(tp->as<TypeVarTuple>()->default_value); break;
            }
            break;
        }
        case T::Arg: e(static_cast<const Arg*>(n.node)->annotation); break;
        case T::Arguments: {
            auto* a = static_cast<const Arguments*>(n.node);
            // Parameters and defaults are visited in groups, not in source order: for `def f(a=1,
            // *, b=2)` the order is a, b, 2, 1. To pair a default with its parameter, a walk must
            // read the Arguments node.
            for (const Arg* c : a->posonlyargs) visit(NodeRef{T::Arg, c}, false);
            for (const Arg* c : a->args) visit(NodeRef{T::Arg, c}, false);
            if (a->vararg) visit(NodeRef{T::Arg, a->vararg}, false);
            for (const Arg* c : a->kwonlyargs) visit(NodeRef{T::Arg, c}, false);
            // Goes through `e` because an entry may be null, as for a keyword-only parameter
            // without a default: `*, a, b=2` holds null and 2, and only 2 is visited.
            for (const Expr* c : a->kw_defaults) e(c);
            if (a->kwarg) visit(NodeRef{T::Arg, a->kwarg}, false);
            exprs(a->defaults);
            break;
        }
        case T::Keyword: e(static_cast<const Keyword*>(n.node)->value); break;
        // A leaf: the names in an alias are not handed over as nodes.
        case T::Alias: break;
        case T::WithItem:
            e(static_cast<const WithItem*>(n.node)->context_expr);
            // Null when the item has no `as` part.
            e(static_cast<const WithItem*>(n.node)->optional_vars);
            break;
        case T::Comprehension: {
            auto* c = static_cast<const Comprehension*>(n.node);
            // The target precedes the iterable, as written in `for x in xs if x`, and the
            // conditions follow.
            e(c->target);
            e(c->iter);
            exprs(c->ifs);
            break;
        }
        // The type is null for a bare `except:`, leaving just the body. The name bound by `as` is
        // not handed over.
        case T::ExceptHandler: e(static_cast<const ExceptHandler*>(n.node)->type); stmts(static_cast<const ExceptHandler*>(n.node)->body); break;
        case T::MatchCase: {
            auto* c = static_cast<const MatchCase*>(n.node);
            p(c->pattern);
            // Null when the case has no `if`.
            e(c->guard);
            stmts(c->body);
            break;
        }
    }
}

}  // namespace vestigo::py::ast
