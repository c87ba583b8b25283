#include "analysis/decorator_rules.h"

#include <array>
#include <vector>

#include "python/visitor.h"

namespace vestigo {
namespace {

namespace ast = py::ast;
using namespace std::string_view_literals;

// Decorators from outside the tree that only wrap or mark what they decorate, so that a
// definition under them is alive only if something uses it. Every other decorator from
// outside is taken to register. Matched by their last names (see
// is_pure_outside_decorator); keep docs/rules.md in step.
constexpr std::array PURE_OUTSIDE_DECORATORS{
    // Built-ins and the standard library.
    "staticmethod"sv, "classmethod"sv, "property"sv, "setter"sv, "getter"sv, "deleter"sv,
    "abc.abstractmethod"sv, "abc.abstractproperty"sv, "abc.abstractclassmethod"sv, "abc.abstractstaticmethod"sv,
    "functools.wraps"sv, "functools.lru_cache"sv, "functools.cache"sv, "functools.cached_property"sv,
    "functools.total_ordering"sv, "functools.singledispatch"sv, "functools.singledispatchmethod"sv,
    "contextlib.contextmanager"sv, "contextlib.asynccontextmanager"sv,
    "typing.overload"sv, "typing.final"sv, "typing.override"sv, "typing.no_type_check"sv,
    "typing.runtime_checkable"sv, "typing.dataclass_transform"sv,
    "dataclasses.dataclass"sv, "enum.unique"sv, "enum.verify"sv,
    "mock.patch"sv, "patch.object"sv, "patch.dict"sv, "patch.multiple"sv,
    "unittest.skip"sv, "unittest.skipIf"sv, "unittest.skipUnless"sv, "unittest.expectedFailure"sv,
    "asyncio.coroutine"sv, "types.coroutine"sv,
    // Widely used wrappers and markers.
    "pytest.mark.*"sv, "numba.jit"sv, "numba.njit"sv, "tenacity.retry"sv, "torch.no_grad"sv,
    "torch.inference_mode"sv, "deprecated"sv,
};

// Calls that only look at a function, or wrap it in another that stays with the
// decorator: passing the decorated object to one of them lets nothing escape.
constexpr std::array INSPECTING_CALLS{
    "wraps"sv, "update_wrapper"sv, "callable"sv, "isinstance"sv, "issubclass"sv, "getattr"sv, "hasattr"sv,
    "setattr"sv, "id"sv, "repr"sv, "str"sv, "type"sv, "len"sv, "iscoroutinefunction"sv, "isfunction"sv,
    "ismethod"sv, "isclass"sv, "isgeneratorfunction"sv, "isasyncgenfunction"sv, "signature"sv,
    "getfullargspec"sv, "getdoc"sv,
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, std::string_view word) {
    for (std::string_view entry : table) {
        if (entry == word) return true;
    }
    return false;
}

std::string_view callee_last_name(const ast::Call* call) {
    if (const auto* name = call->func->as_if<ast::Name>()) return name->id;
    if (const auto* attribute = call->func->as_if<ast::Attribute>()) return attribute->attr;
    return {};
}

using NodeRef = ast::NodeRef;
using Type = NodeRef::Type;

// Whether reading the decorated object at `name`, whose parent node is `parent`, leaves it
// with the decorator: called, read from, compared, returned, tested or inspected.
bool harmless_use(const ast::Expr* name, NodeRef parent) {
    if (parent.type == Type::Stmt) {
        switch (static_cast<const ast::Stmt*>(parent.node)->kind) {
            case ast::StmtKind::Return:
            case ast::StmtKind::Expr:
            case ast::StmtKind::If:
            case ast::StmtKind::While:
            case ast::StmtKind::Assert: return true;
            default: return false;
        }
    }
    if (parent.type != Type::Expr) return false;
    const auto* expr = static_cast<const ast::Expr*>(parent.node);
    switch (expr->kind) {
        case ast::ExprKind::Call: {
            const auto* call = expr->as<ast::Call>();
            return call->func == name || listed(INSPECTING_CALLS, callee_last_name(call));
        }
        case ast::ExprKind::Subscript: return expr->as<ast::Subscript>()->value == name;
        case ast::ExprKind::Attribute:
        case ast::ExprKind::Compare:
        case ast::ExprKind::FormattedValue:
        case ast::ExprKind::UnaryOp: return true;
        default: return false;
    }
}

// Whether `parameter` escapes anywhere in `body`, nested functions included (a wrapper
// that stores it escapes it as much as the decorator itself).
bool escapes(ast::Span<ast::Stmt*> body, std::string_view parameter) {
    struct Item {
        NodeRef node;
        NodeRef parent;
    };
    // Every function of a run is judged: the lists are kept from one to the next.
    thread_local std::vector<Item> work;
    work.clear();
    for (const ast::Stmt* stmt : body) work.push_back({NodeRef{Type::Stmt, stmt}, NodeRef{Type::Stmt, nullptr}});
    while (!work.empty()) {
        const Item item = work.back();
        work.pop_back();
        if (item.node.type == Type::Expr) {
            const auto* expr = static_cast<const ast::Expr*>(item.node.node);
            if (const auto* name = expr->as_if<ast::Name>()) {
                if (name->ctx == ast::ExprContext::Load && name->id == parameter && !harmless_use(expr, item.parent)) {
                    return true;
                }
                continue;
            }
        }
        ast::for_each_child(item.node, [&](NodeRef child, bool) { work.push_back({child, item.node}); });
    }
    return false;
}

// The parameter that receives the decorated object: the first positional one, after self
// or cls for a method.
const ast::Arg* decorated_parameter(const ast::FunctionDef& def, bool is_method) {
    if (def.args == nullptr) return nullptr;
    std::size_t skip = is_method ? 1 : 0;
    for (ast::Span<ast::Arg*> group : {def.args->posonlyargs, def.args->args}) {
        for (const ast::Arg* arg : group) {
            if (skip == 0) return arg;
            --skip;
        }
    }
    return nullptr;
}

bool parameter_escapes(const ast::FunctionDef& def, bool is_method) {
    const ast::Arg* parameter = decorated_parameter(def, is_method);
    // Without a positional parameter the object arrives some other way: not known.
    return parameter == nullptr || escapes(def.body, parameter->arg);
}

// Used called, the decorator's result decorates: judged by what the function returns.
bool returned_registers(const ast::FunctionDef& def, bool is_method) {
    thread_local std::vector<const ast::FunctionDef*> inner;
    thread_local std::vector<const ast::Return*> returns;
    thread_local std::vector<NodeRef> work;
    inner.clear();
    returns.clear();
    work.clear();
    for (const ast::Stmt* stmt : def.body) work.push_back(NodeRef{Type::Stmt, stmt});
    while (!work.empty()) {
        const NodeRef node = work.back();
        work.pop_back();
        if (node.type == Type::Stmt) {
            const auto* stmt = static_cast<const ast::Stmt*>(node.node);
            if (const auto* function = stmt->as_if<ast::FunctionDef>()) {
                inner.push_back(function);
                continue;
            }
            if (stmt->kind == ast::StmtKind::ClassDef) continue;
            if (const auto* ret = stmt->as_if<ast::Return>()) {
                returns.push_back(ret);
                continue;
            }
        }
        ast::for_each_child(node, [&](NodeRef child, bool) {
            if (child.type == Type::Stmt || child.type == Type::ExceptHandler || child.type == Type::MatchCase) {
                work.push_back(child);
            }
        });
    }
    const ast::Arg* own = decorated_parameter(def, is_method);
    bool returns_something = false;
    for (const ast::Return* ret : returns) {
        if (ret->value == nullptr) continue;
        returns_something = true;
        const auto* name = ret->value->as_if<ast::Name>();
        if (name == nullptr) return true;
        if (own != nullptr && name->id == own->arg) continue;
        const ast::FunctionDef* returned = nullptr;
        for (const ast::FunctionDef* function : inner) {
            if (function->name == name->id) returned = function;
        }
        if (returned == nullptr || parameter_escapes(*returned, false)) return true;
    }
    return !returns_something;
}

// Whether `entry` and `path` agree on their last dotted names as far as the shorter goes.
bool same_tail(std::string_view entry, std::string_view path) {
    const std::string_view shorter = entry.size() <= path.size() ? entry : path;
    const std::string_view longer = entry.size() <= path.size() ? path : entry;
    if (shorter.empty() || !longer.ends_with(shorter)) return false;
    return longer.size() == shorter.size() || longer[longer.size() - shorter.size() - 1] == '.';
}

}  // namespace

std::uint8_t judge_decorator(const ast::FunctionDef& def, bool is_method) {
    std::uint8_t verdict = 0;
    if (parameter_escapes(def, is_method)) verdict |= REGISTERS_BARE;
    if (returned_registers(def, is_method)) verdict |= REGISTERS_CALLED;
    return verdict;
}

std::string decorator_path(const ast::Expr* decorator) {
    bool called = false;
    while (const auto* call = decorator->as_if<ast::Call>()) {
        decorator = call->func;
        called = true;
    }
    std::vector<std::string_view> names;
    for (;;) {
        if (const auto* attribute = decorator->as_if<ast::Attribute>()) {
            names.push_back(attribute->attr);
            decorator = attribute->value;
        } else {
            if (const auto* name = decorator->as_if<ast::Name>()) names.push_back(name->id);
            break;
        }
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += '.';
        path += *it;
    }
    if (called) path += "()";
    return path;
}

bool is_pure_outside_decorator(std::string_view path) {
    for (std::string_view entry : PURE_OUTSIDE_DECORATORS) {
        if (entry.ends_with(".*")) {
            const std::size_t dot = path.rfind('.');
            if (dot != std::string_view::npos && same_tail(entry.substr(0, entry.size() - 2), path.substr(0, dot))) {
                return true;
            }
        } else if (same_tail(entry, path)) {
            return true;
        }
    }
    return false;
}

std::span<const std::string_view> pure_outside_decorators() { return PURE_OUTSIDE_DECORATORS; }

}  // namespace vestigo
