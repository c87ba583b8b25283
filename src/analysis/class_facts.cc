/*
 * Boils a parsed Python module down to the facts a base-class lookup needs. One walk over the
 * statements records how module-level names end up bound and adds an entry for each class it
 * reaches, with bases and aliases kept as dotted text that is not resolved here. A second,
 * optional walk gathers the names and name beginnings the module mentions, so a later query can
 * ask whether a given member name might be used by it. Both walks write into the same result
 * object, whose module name and package flag must be set first because relative imports are
 * resolved against them.
 */
#include "analysis/class_facts.h"

#include <algorithm>

#include "analysis/collect.h"
#include "base/identifiers.h"
#include "python/visitor.h"

namespace vestigo {
namespace {

namespace ast = py::ast;

// The dotted path an expression spells: `a.b.C` -> "a.b.C", `Generic[T]` -> "Generic";
// "" for anything else. Walked as a loop: attribute chains may be long.
std::string dotted_path(const ast::Expr* expr) {
    while (const auto* subscript = expr->as_if<ast::Subscript>()) expr = subscript->value;
    // Filled from the outermost attribute inwards: `a.b.C` gives "C", then "b", and the loop stops
    // at the name `a`. That is why the path is assembled by walking the parts backwards.
    std::vector<std::string_view> parts;
    while (const auto* attribute = expr->as_if<ast::Attribute>()) {
        parts.push_back(attribute->attr);
        expr = attribute->value;
    }
    const auto* name = expr->as_if<ast::Name>();
    // A chain must end in a plain name. `make().Base` ends in a call and `a[0].B` in a subscript,
    // so both give "" and the parts gathered so far are dropped.
    if (name == nullptr) return {};
    std::string path(name->id);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        path += '.';
        path += *it;
    }
    return path;
}

// An empty optional means "not a string literal" (a number, bytes, a name), which callers must
// keep apart from a literal that is the empty string. The result is a view, so it must not outlive
// the text it points to.
std::optional<std::string_view> string_value(const ast::Expr* expr) {
    const auto* constant = expr->as_if<ast::Constant>();
    if (constant == nullptr || constant->value_kind != ast::ConstantKind::Str) return std::nullopt;
    return constant->value;
}

// The literal text a name built by `expr` starts with: `"visit_" + kind`, `"clean_%s" %
// name`, `f"do_{cmd}"`, `"on_{}".format(x)`; nothing otherwise.
std::string_view literal_start(const ast::Expr* expr) {
    if (const auto* op = expr->as_if<ast::BinOp>()) {
        // Only a literal directly on the left counts. `"a_" + b + c` parses as `("a_" + b) + c`,
        // so the outer node yields nothing here, and collect_mentions finds "a_" when it reaches
        // the inner one.
        if (const auto left = string_value(op->left)) {
            if (op->op == ast::Operator::Add) return *left;
            // `"clean_%s"` is cut to "clean_". Without a '%', find returns npos and substr keeps
            // the whole text.
            if (op->op == ast::Operator::Mod) return left->substr(0, left->find('%'));
        }
        return {};
    }
    if (const auto* joined = expr->as_if<ast::JoinedStr>()) {
        // A single part means no literal is followed by a built piece, so there is no start to
        // report. With `f"do_{cmd}"` the first of two parts is "do_"; with `f"{cmd}_x"` the first
        // part is no string and the result is empty.
        if (joined->values.size > 1) {
            if (const auto first = string_value(joined->values[0])) return *first;
        }
        return {};
    }
    if (const auto* call = expr->as_if<ast::Call>()) {
        const auto* method = call->func->as_if<ast::Attribute>();
        if (method != nullptr && method->attr == "format") {
            if (const auto text = string_value(method->value)) return text->substr(0, text->find('{'));
        }
    }
    return {};
}

// A one-letter start (`"_" + name`, `"x%d" % i`) would keep alive too much to tell anything.
constexpr std::size_t MIN_PREFIX = 2;

// Fills the facts of one module in text order. module_level binds names and records classes, while
// nested only records classes, so a class inside a function never hides a module-level name. The
// two meet in add_class, which stores a class and then descends into its body.
class FactsWalker {
public:
    explicit FactsWalker(ModuleClassFacts& out) : out_(out) {}

    // Statements of the module's own namespace: module level and the blocks of `if`,
    // `try`, `for`, `while` and `with` there, which bind module names too.
    void module_level(ast::Span<ast::Stmt*> body, bool in_handler) {
        for (const ast::Stmt* statement : body) {
            switch (statement->kind) {
                case ast::StmtKind::ClassDef: {
                    const auto* class_def = statement->as<ast::ClassDef>();
                    NameBinding binding;
                    binding.kind = NameBinding::Kind::Class;
                    // Taken before add_class runs: that call appends this class first and its
                    // inner classes after it, so the current size is exactly the index this class
                    // will get.
                    binding.class_index = static_cast<std::uint32_t>(out_.classes.size());
                    add_class(class_def);
                    // Must be looked up before the bind below replaces the entry. After `from lib
                    // import Widget`, a `class Widget(Widget)` at index 0 leaves shadowed[0] as
                    // the import from lib and names["Widget"] as class 0. Without the saved copy,
                    // the base would appear to be the class itself.
                    if (const auto before = out_.names.find(std::string(class_def->name)); before != out_.names.end()) {
                        out_.shadowed.insert_or_assign(binding.class_index, before->second);
                    }
                    bind(class_def->name, std::move(binding), in_handler);
                    break;
                }
                case ast::StmtKind::FunctionDef:
                case ast::StmtKind::AsyncFunctionDef:
                    // The default binding has kind Other. It is stored all the same, because a
                    // function hides an earlier class or import of that name.
                    bind(statement->as<ast::FunctionDef>()->name, NameBinding{}, in_handler);
                    nested(statement->as<ast::FunctionDef>()->body);
                    break;
                case ast::StmtKind::Import:
                    for (const ast::Alias* alias : statement->as<ast::Import>()->names) {
                        NameBinding binding;
                        binding.kind = NameBinding::Kind::Import;
                        // `import a.b as c` binds c to the module a.b, whereas plain `import a.b`
                        // binds only a, to the top module a.
                        if (!alias->asname.empty()) {
                            binding.module = std::string(alias->name);
                            bind(alias->asname, std::move(binding), in_handler);
                        } else {
                            const std::string_view top = alias->name.substr(0, alias->name.find('.'));
                            binding.module = std::string(top);
                            bind(top, std::move(binding), in_handler);
                        }
                    }
                    break;
                case ast::StmtKind::ImportFrom: {
                    const auto* import = statement->as<ast::ImportFrom>();
                    const std::string module =
                        resolve_import_module(out_.module, out_.package_init, import->level, import->module);
                    for (const ast::Alias* alias : import->names) {
                        if (alias->name == "*") {
                            if (!module.empty()) out_.star_modules.push_back(module);
                            continue;
                        }
                        NameBinding binding;
                        // When no module name could be resolved, the binding stays Other, so the
                        // imported name still replaces an earlier binding instead of leaving a
                        // stale one.
                        if (!module.empty()) {
                            binding.kind = NameBinding::Kind::Import;
                            binding.module = module;
                            binding.name = std::string(alias->name);
                        }
                        // The key is the local name and binding.name the original: `from m import
                        // A as B` stores B with module m and name A.
                        bind(alias->asname.empty() ? alias->name : alias->asname, std::move(binding), in_handler);
                    }
                    break;
                }
                case ast::StmtKind::Assign: {
                    const auto* assign = statement->as<ast::Assign>();
                    // Only a sole target can become an alias. `View = generic.ListView` gives the
                    // path "generic.ListView", while `A = B = generic.ListView` has two targets
                    // and binds both as Other.
                    const std::string value = assign->targets.size == 1 ? dotted_path(assign->value) : std::string();
                    for (const ast::Expr* target : assign->targets) bind_target(target, value, in_handler);
                    break;
                }
                case ast::StmtKind::AnnAssign: {
                    const auto* assign = statement->as<ast::AnnAssign>();
                    bind_target(assign->target, assign->value ? dotted_path(assign->value) : std::string(), in_handler);
                    break;
                }
                case ast::StmtKind::If: {
                    const auto* branch = statement->as<ast::If>();
                    module_level(branch->body, in_handler);
                    // Both branches are walked as if each ran, so when both bind the same name,
                    // the binding in `else` is the one kept.
                    module_level(branch->orelse, in_handler);
                    break;
                }
                case ast::StmtKind::Try:
                case ast::StmtKind::TryStar: {
                    const auto* attempt = statement->as<ast::Try>();
                    module_level(attempt->body, in_handler);
                    // The flag stays set for blocks inside the handler too. In `try: from fast
                    // import Base` with `except ImportError: Base = object`, Base stays bound to
                    // the import from fast.
                    for (const ast::ExceptHandler* handler : attempt->handlers) module_level(handler->body, true);
                    module_level(attempt->orelse, in_handler);
                    module_level(attempt->finalbody, in_handler);
                    break;
                }
                case ast::StmtKind::For:
                case ast::StmtKind::AsyncFor:
                    module_level(statement->as<ast::For>()->body, in_handler);
                    module_level(statement->as<ast::For>()->orelse, in_handler);
                    break;
                case ast::StmtKind::While:
                    module_level(statement->as<ast::While>()->body, in_handler);
                    module_level(statement->as<ast::While>()->orelse, in_handler);
                    break;
                case ast::StmtKind::With:
                case ast::StmtKind::AsyncWith:
                    module_level(statement->as<ast::With>()->body, in_handler);
                    break;
                default: break;
            }
        }
    }

private:
    void bind(std::string_view name, NameBinding binding, bool in_handler) {
        // A handler may add a name but not replace one. A name first bound in a handler is still
        // replaced by a later binding on the main line, since that one passes this check.
        if (in_handler && out_.names.contains(std::string(name))) return;
        out_.names.insert_or_assign(std::string(name), std::move(binding));
    }

    // Elements of a tuple or list are bound with an empty value, since the right-hand path names
    // the whole and not one element: `a, b = pkg.pair` makes both Other. Attribute and subscript
    // targets bind no module name and are passed over.
    void bind_target(const ast::Expr* target, const std::string& value, bool in_handler) {
        if (const auto* name = target->as_if<ast::Name>()) {
            NameBinding binding;
            if (!value.empty()) {
                binding.kind = NameBinding::Kind::Alias;
                binding.module = value;
            }
            bind(name->id, std::move(binding), in_handler);
        } else if (const auto* tuple = target->as_if<ast::Tuple>()) {
            for (const ast::Expr* element : tuple->elts) bind_target(element, {}, in_handler);
        } else if (const auto* list = target->as_if<ast::List>()) {
            for (const ast::Expr* element : list->elts) bind_target(element, {}, in_handler);
        }
    }

    void add_class(const ast::ClassDef* class_def) {
        ClassFacts facts;
        facts.name = std::string(class_def->name);
        facts.span_start = class_def->start;
        // An unreadable base is kept as "", so the list still shows that it exists: `class
        // A(make(), B)` gives "" and "B".
        for (const ast::Expr* base : class_def->bases) facts.bases.push_back(dotted_path(base));
        for (const ast::Keyword* keyword : class_def->keywords) {
            if (keyword->arg != "metaclass") continue;
            // A metaclass given by an expression says nothing about the bases; only one
            // that can be followed adds what it calls.
            if (std::string path = dotted_path(keyword->value); !path.empty()) facts.bases.push_back(std::move(path));
        }
        members(class_def->body, facts.members);
        out_.classes.push_back(std::move(facts));
        // Runs after the push so that an outer class comes before its inner ones. module_level
        // relies on this order for the index it computed beforehand.
        nested(class_def->body);
    }

    // Does not enter functions or inner classes: for a method `f` that defines a helper `g`, only
    // the start of `f` is listed.
    static void members(ast::Span<ast::Stmt*> body, std::vector<std::uint32_t>& out) {
        for (const ast::Stmt* statement : body) {
            switch (statement->kind) {
                case ast::StmtKind::FunctionDef:
                case ast::StmtKind::AsyncFunctionDef:
                // An inner class is a member here and also gets its own entry through nested,
                // whose span_start is this same offset.
                case ast::StmtKind::ClassDef: out.push_back(statement->start); break;
                case ast::StmtKind::If:
                    members(statement->as<ast::If>()->body, out);
                    members(statement->as<ast::If>()->orelse, out);
                    break;
                case ast::StmtKind::Try:
                case ast::StmtKind::TryStar: {
                    const auto* attempt = statement->as<ast::Try>();
                    members(attempt->body, out);
                    for (const ast::ExceptHandler* handler : attempt->handlers) members(handler->body, out);
                    members(attempt->orelse, out);
                    members(attempt->finalbody, out);
                    break;
                }
                default: break;
            }
        }
    }

    // Classes below module level: inside functions, classes and blocks of those.
    void nested(ast::Span<ast::Stmt*> body) {
        for (const ast::Stmt* statement : body) {
            switch (statement->kind) {
                case ast::StmtKind::ClassDef: add_class(statement->as<ast::ClassDef>()); break;
                case ast::StmtKind::FunctionDef:
                case ast::StmtKind::AsyncFunctionDef: nested(statement->as<ast::FunctionDef>()->body); break;
                case ast::StmtKind::If:
                    nested(statement->as<ast::If>()->body);
                    nested(statement->as<ast::If>()->orelse);
                    break;
                case ast::StmtKind::Try:
                case ast::StmtKind::TryStar: {
                    const auto* attempt = statement->as<ast::Try>();
                    nested(attempt->body);
                    for (const ast::ExceptHandler* handler : attempt->handlers) nested(handler->body);
                    nested(attempt->orelse);
                    nested(attempt->finalbody);
                    break;
                }
                case ast::StmtKind::For:
                case ast::StmtKind::AsyncFor:
                    nested(statement->as<ast::For>()->body);
                    nested(statement->as<ast::For>()->orelse);
                    break;
                case ast::StmtKind::While:
                    nested(statement->as<ast::While>()->body);
                    nested(statement->as<ast::While>()->orelse);
                    break;
                case ast::StmtKind::With:
                case ast::StmtKind::AsyncWith: nested(statement->as<ast::With>()->body); break;
                case ast::StmtKind::Match:
                    for (const ast::MatchCase* match_case : statement->as<ast::Match>()->cases) nested(match_case->body);
                    break;
                default: break;
            }
        }
    }

    ModuleClassFacts& out_;
};

// Everything an outside module names that a subclass's member could answer to.
void collect_mentions(const ast::Module& syntax, Mentions& out) {
    // An explicit stack keeps deeply nested expressions from using up the call stack. The body is
    // pushed last to first, so the first statement is popped first.
    std::vector<ast::NodeRef> stack;
    for (auto it = syntax.body.end(); it != syntax.body.begin();) stack.push_back({ast::NodeRef::Type::Stmt, *--it});
    const auto add_prefix = [&](std::string_view start) {
        const std::string_view prefix = identifier_prefix(start);
        // The length is measured on what identifier_prefix returns, not on the raw literal.
        // Expressions that build no name arrive with an empty start and are dropped here too.
        if (prefix.size() >= MIN_PREFIX) out.prefixes.emplace_back(prefix);
    };
    while (!stack.empty()) {
        const ast::NodeRef node = stack.back();
        stack.pop_back();
        if (node.type == ast::NodeRef::Type::Stmt) {
            const auto* statement = static_cast<const ast::Stmt*>(node.node);
            if (const auto* function = statement->as_if<ast::FunctionDef>()) out.names.emplace(function->name);
            if (const auto* class_def = statement->as_if<ast::ClassDef>()) out.names.emplace(class_def->name);
        } else if (node.type == ast::NodeRef::Type::Expr) {
            const auto* expr = static_cast<const ast::Expr*>(node.node);
            if (const auto* attribute = expr->as_if<ast::Attribute>()) {
                // Only reads count: `obj.run()` mentions run, while `obj.run = f` does not.
                if (attribute->ctx == ast::ExprContext::Load) out.names.emplace(attribute->attr);
            } else if (const auto text = string_value(expr)) {
                // Covers names passed as text, as in `getattr(obj, "run")`. A string such as "no
                // such file" is no identifier and adds nothing.
                if (is_plain_identifier(*text)) out.names.emplace(*text);
            } else {
                add_prefix(literal_start(expr));
            }
        }
        const std::size_t at = stack.size();
        ast::for_each_child(node, [&](ast::NodeRef child, bool) { stack.push_back(child); });
        // Only the children just pushed are reversed, so they pop in source order ahead of the
        // older entries. The result does not depend on that order, as names is a set and prefixes
        // are sorted at the end.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
    }
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(out.prefixes.begin(), out.prefixes.end());
    out.prefixes.erase(std::unique(out.prefixes.begin(), out.prefixes.end()), out.prefixes.end());
}

}  // namespace

// Tries the exact names first, then scans the prefixes one by one. With the prefix "visit_", both
// "visit_Name" and "visit_" itself count as mentioned, so true means the name may be used, not
// that it is.
bool Mentions::mention(std::string_view name) const {
    if (names.contains(std::string(name))) return true;
    for (const std::string& prefix : prefixes) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

// Sets the module name and package flag before the walk, which reads them to resolve relative
// imports. Without `mentions` the second walk is skipped and Mentions::mention then answers false
// for every name. The `outside` flag keeps its default of false in the result.
ModuleClassFacts collect_class_facts(const py::ast::Module& syntax, std::string module, bool package_init,
                                     bool mentions) {
    ModuleClassFacts out;
    out.module = std::move(module);
    out.package_init = package_init;
    FactsWalker(out).module_level(syntax.body, false);
    if (mentions) collect_mentions(syntax, out.mentions);
    return out;
}

}  // namespace vestigo
