// What CPython's parser rejects about otherwise well-formed expressions: assignment,
// deletion and loop targets.
#include <string>

#include "python/parser_state.h"

namespace vestigo::py::detail {

using namespace ast;

// Supplies the tail of the messages built in set_target_context(): `f() = 1` has a Call as target
// and gives "cannot assign to function call", while `del f()` gives "cannot delete function call".
std::string_view Parser::describe(const Expr* e) {
    switch (e->kind) {
        case ExprKind::BoolOp:
        case ExprKind::BinOp:
        case ExprKind::UnaryOp: return "expression";
        case ExprKind::NamedExpr: return "named expression";
        case ExprKind::Lambda: return "lambda";
        case ExprKind::IfExp: return "conditional expression";
        case ExprKind::Dict: return "dict literal";
        case ExprKind::Set: return "set display";
        case ExprKind::ListComp: return "list comprehension";
        case ExprKind::SetComp: return "set comprehension";
        case ExprKind::DictComp: return "dict comprehension";
        case ExprKind::GeneratorExp: return "generator expression";
        case ExprKind::Await: return "await expression";
        case ExprKind::Yield:
        case ExprKind::YieldFrom: return "yield expression";
        case ExprKind::Compare: return "comparison";
        case ExprKind::Call: return "function call";
        case ExprKind::FormattedValue:
        case ExprKind::JoinedStr: return "f-string expression";
        case ExprKind::Constant:
            switch (e->as<Constant>()->value_kind) {
                case ConstantKind::None: return "None";
                case ConstantKind::True: return "True";
                case ConstantKind::False: return "False";
                case ConstantKind::Ellipsis: return "ellipsis";
                // Constants other than the four named singletons, such as strings and bytes, share
                // this word.
                default: return "literal";
            }
        case ExprKind::Attribute: return "attribute";
        case ExprKind::Subscript: return "subscript";
        case ExprKind::Starred: return "starred";
        case ExprKind::Name: return "name";
        case ExprKind::List: return "list";
        case ExprKind::Tuple: return "tuple";
        case ExprKind::Slice: return "slice";
    }
    // Reached only if the kind matches no case; with no default above, a compiler can warn when a
    // new ExprKind is left out.
    return "expression";
}

// Walks the target recursively and writes the context into the existing nodes. On failure the
// contexts already written stay: in `(a, f()) = 1`, `a` becomes Store before f() is refused, and
// the error points at f(), not at the tuple.
bool Parser::set_target_context(Expr* e, TargetUse use) {
    // Nested targets recurse here, and this depth adds to that of the rules still running, under
    // the same limit.
    DepthGuard guard(*this);
    if (!guard.ok) return false;
    ExprContext ctx = use == TargetUse::Delete ? ExprContext::Del : ExprContext::Store;
    switch (e->kind) {
        case ExprKind::Name: e->as<Name>()->ctx = ctx; return true;
        case ExprKind::Attribute: e->as<Attribute>()->ctx = ctx; return true;
        case ExprKind::Subscript: e->as<Subscript>()->ctx = ctx; return true;
        case ExprKind::Starred:
            if (use == TargetUse::Delete) {
                fail("cannot delete starred", e->start);
                return false;
            }
            // The star and the expression under it both get the context, so `*a` marks two nodes.
            e->as<Starred>()->ctx = ctx;
            return set_target_context(e->as<Starred>()->value, use);
        case ExprKind::Tuple:
        case ExprKind::List: {
            // Copies only the span; its pointers still lead to the tree's own nodes. An empty
            // tuple or list skips the loop and is accepted.
            Span<Expr*> elts = e->kind == ExprKind::Tuple ? e->as<Tuple>()->elts : e->as<List>()->elts;
            for (Expr* elt : elts) {
                if (!set_target_context(elt, use)) return false;
            }
            if (e->kind == ExprKind::Tuple) e->as<Tuple>()->ctx = ctx;
            else e->as<List>()->ctx = ctx;
            return true;
        }
        default: {
            std::string message = use == TargetUse::Delete ? "cannot delete " : "cannot assign to ";
            message += describe(e);
            fail(std::move(message), e->start);
            return false;
        }
    }
}

// Looks at the top node only, so a starred element inside a tuple or list passes. `e` must not be
// null.
bool Parser::check_no_bare_starred(const Expr* e) {
    if (e->kind != ExprKind::Starred) return true;
    fail("cannot use starred expression here", e->start);
    return false;
}

}  // namespace vestigo::py::detail
