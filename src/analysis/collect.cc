#include "analysis/collect.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/decorator_rules.h"
#include "analysis/string_names.h"
#include "finding/finding.h"
#include "python/ast.h"

namespace vestigo {
namespace {

namespace ast = py::ast;

bool is_dunder(std::string_view name) {
    return name.size() >= 4 && name.starts_with("__") && name.ends_with("__");
}

// `_`, `__`, `___`: names bound to be thrown away (`_ = compute()`, `__, x = pair`), never
// definitions anyone could use.
bool is_throwaway(std::string_view name) {
    return !name.empty() && name.find_first_not_of('_') == std::string_view::npos;
}

bool is_private_name(std::string_view name) { return !name.empty() && name[0] == '_' && !is_dunder(name); }

bool is_identifier_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// What the walk does with one expression-stack entry, kept in the low bits of the node's
// address (nodes are at least four-byte aligned).
enum ExpressionTask : std::uintptr_t {
    EXPRESSION = 0,      // an expression read for the names it mentions
    TARGET = 1,          // an assignment target inside a body
    ATTRIBUTE_NAME = 2,  // the `attr` reference of an Attribute whose value was visited
};
constexpr std::uintptr_t TASK_BITS = 3;
static_assert(alignof(py::ast::Expr) > TASK_BITS);

// A statement waiting on the statement stack, with the context it is collected in.
struct StatementTask {
    const py::ast::Stmt* node = nullptr;
    Symbol scope = NO_SYMBOL;
    bool module_level = false;
    std::string_view class_name;  // innermost enclosing class, empty when none
};

class Collector {
public:
    Collector(const SourceModule& module, SymbolTable& symbols)
        : module_(module), source_(module.source()), symbols_(symbols) {
        const std::string_view rel = module.rel_path;
        const std::size_t slash = rel.rfind('/');
        is_package_init_ = rel.substr(slash == std::string_view::npos ? 0 : slash + 1) == "__init__.py";
    }

    // Statements are walked in source order, each before the statements it holds, so
    // definitions come out in text order. A statement's expressions are walked as soon as
    // the statement is met, depth first with children in source order: all of them come
    // before its nested statements in every kind of statement, so this is the order of a
    // plain preorder walk. A whole expression shares one scope, so the walk keeps it aside
    // and an entry of its explicit stack is one tagged pointer.
    ModuleSummary run() {
        summary_.module = module_.module;
        summary_.rel_path = module_.rel_path;
        // Rough densities of real code (a reference every 64 bytes, a definition every
        // 512) spare most of the regrowth of the two lists.
        summary_.references.reserve(source_.size() / 64 + 16);
        summary_.definitions.reserve(source_.size() / 512 + 4);
        push_statements(module_.syntax().body, StatementTask{nullptr, NO_SYMBOL, true, {}});
        flush_statements();
        while (!statements_.empty()) {
            const StatementTask task = statements_.back();
            statements_.pop_back();
            statement(task, task.node);
            flush_statements();
        }
        return std::move(summary_);
    }

private:
    // ---- Expression walk -------------------------------------------------------------
    // Expressions are walked by recursion, which is the cheapest order to keep, down to a
    // fixed depth; a subtree below that depth is walked with an explicit stack instead, so
    // that no input can exhaust the thread's stack. Both give the same preorder, children
    // in source order. On the explicit stack a node lists its children in visiting order;
    // they are then moved onto the stack reversed, so they are popped in that order.

    static constexpr int MAX_RECURSION = 128;

    [[gnu::always_inline]] void visit(const ast::Expr* expr) {
        // Names and constants are most of the nodes, and leaves: taken here they cost no
        // call and no dispatch. A name on the explicit stack waits its turn like any node.
        if (expr != nullptr) {
            if (expr->kind == ast::ExprKind::Constant) return constant(expr->as<ast::Constant>());
            if (expr->kind == ast::ExprKind::Name && !on_stack_) return name_reference(expr->as<ast::Name>());
        }
        enter<EXPRESSION>(expr);
    }
    // A name read, or deleted: `del x` needs x bound as much as a read does, so removing
    // x's definition would break it. Only binding a name is no mention of it.
    [[gnu::noinline]] void name_reference(const ast::Name* name) {
        if (name->ctx != ast::ExprContext::Store) reference(name_of(name), scope_);
    }
    // Most constants are short or not strings; the few others may name something.
    [[gnu::always_inline]] void constant(const ast::Constant* constant) {
        if (constant->value_kind == ast::ConstantKind::Str && constant->value.size() >= 2 &&
            constant->value.size() <= MAX_NAMING_STRING) {
            string_constant(constant->value);
        }
    }
    template <class Range>
    void visit_all(const Range& exprs) {
        for (const ast::Expr* expr : exprs) visit(expr);
    }
    void visit_target(const ast::Expr* expr) { enter<TARGET>(expr); }

    template <ExpressionTask TASK>
    void enter(const ast::Expr* expr) {
        if (expr == nullptr) return;
        if (on_stack_ || depth_ >= MAX_RECURSION) return defer(expr, TASK);
        ++depth_;
        if constexpr (TASK == EXPRESSION) {
            expression(expr);
        } else {
            target(expr);
        }
        --depth_;
    }
    // The `attr` reference of an Attribute, after its value.
    void visit_attribute_name(const ast::Attribute* attribute) {
        if (on_stack_) {
            children_.push_back(reinterpret_cast<std::uintptr_t>(attribute) | ATTRIBUTE_NAME);
        } else {
            reference(attribute_name(attribute), scope_);
        }
    }

    // Out of line: deep trees are rare, and the walk's common path stays small.
    [[gnu::noinline]] void defer(const ast::Expr* expr, ExpressionTask task) {
        const std::uintptr_t entry = reinterpret_cast<std::uintptr_t>(expr) | task;
        if (on_stack_) {
            children_.push_back(entry);
        } else {
            walk_on_stack(entry);
        }
    }

    void run_task(std::uintptr_t entry) {
        const auto* expr = reinterpret_cast<const ast::Expr*>(entry & ~TASK_BITS);
        switch (entry & TASK_BITS) {
            case EXPRESSION: expression(expr); break;
            case TARGET: target(expr); break;
            default: reference(attribute_name(static_cast<const ast::Attribute*>(expr)), scope_); break;
        }
    }

    // Walks one subtree, and everything below it, with the explicit stack.
    void walk_on_stack(std::uintptr_t entry) {
        on_stack_ = true;
        expressions_.push_back(entry);
        while (!expressions_.empty()) {
            const std::uintptr_t next = expressions_.back();
            expressions_.pop_back();
            run_task(next);
            expressions_.insert(expressions_.end(), children_.rbegin(), children_.rend());
            children_.clear();
        }
        on_stack_ = false;
    }

    void push_statements(ast::Span<ast::Stmt*> body, const StatementTask& context) {
        for (const ast::Stmt* stmt : body) {
            StatementTask task = context;
            task.node = stmt;
            pending_statements_.push_back(task);
        }
    }
    void flush_statements() {
        statements_.insert(statements_.end(), pending_statements_.rbegin(), pending_statements_.rend());
        pending_statements_.clear();
    }
    static StatementTask body_context(const StatementTask& context, bool module_level) {
        StatementTask next = context;
        next.module_level = module_level;
        return next;
    }

    // ---- Names as written ------------------------------------------------------------

    bool in_source(std::string_view text) const {
        const auto begin = reinterpret_cast<std::uintptr_t>(source_.data());
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        return at >= begin && at + text.size() <= begin + source_.size();
    }

    // The identifier starting at `offset` (after skipping blanks and line continuations).
    std::string_view identifier_at(std::size_t offset) const {
        while (offset < source_.size() &&
               (source_[offset] == ' ' || source_[offset] == '\t' || source_[offset] == '\f' ||
                source_[offset] == '\\' || source_[offset] == '\r' || source_[offset] == '\n')) {
            ++offset;
        }
        std::size_t end = offset;
        while (end < source_.size() && is_identifier_byte(source_[end])) ++end;
        return source_.substr(offset, end - offset);
    }

    // The parser stores an identifier NFKC-normalised; when that changed it, the written
    // form is recovered from the source.
    std::string_view name_of(const ast::Name* name) const {
        if (in_source(name->id)) return name->id;
        return source_.substr(name->start, name->end - name->start);
    }
    std::string_view attribute_name(const ast::Attribute* attribute) const {
        if (in_source(attribute->attr)) return attribute->attr;
        std::size_t begin = attribute->end;
        while (begin > attribute->start && is_identifier_byte(source_[begin - 1])) --begin;
        return source_.substr(begin, attribute->end - begin);
    }
    // `def`/`async def`/`class` followed by the name.
    std::string_view definition_name(const ast::Stmt* stmt, std::string_view parsed) const {
        if (in_source(parsed)) return parsed;
        std::size_t at = stmt->start;
        for (std::string_view keyword : {"async", "def", "class"}) {
            const std::string_view word = identifier_at(at);
            if (word == keyword) at = static_cast<std::size_t>(word.data() + word.size() - source_.data());
        }
        const std::string_view written = identifier_at(at);
        return written.empty() ? parsed : written;
    }

    // ---- Records -------------------------------------------------------------------

    void reference(std::string_view name, Symbol scope, Symbol import_module = NO_SYMBOL) {
        Reference ref;
        ref.name = symbols_.intern(name);
        ref.scope = scope;
        if (import_module != NO_SYMBOL) {
            ref.import_module = import_module;
            ref.import_name = ref.name;
        }
        summary_.references.push_back(ref);
    }

    // The definition `name` in the class `class_name` (empty outside classes). Its texts are
    // taken into the module's table, where they stay put, and the definition views them
    // there: a run meets a definition every few hundred bytes, and two heap strings each
    // cost more than the rest of recording it.
    Definition& define(std::string_view name, std::string_view class_name, DefinitionKind kind, const ast::Stmt* stmt) {
        std::string& qualified = stacks_.qualname;
        qualified.assign(module_.module);
        qualified += '.';
        if (!class_name.empty()) {
            qualified += class_name;
            qualified += '.';
        }
        qualified += name;
        Definition& d = summary_.definitions.emplace_back();
        d.name_symbol = symbols_.intern(name);
        d.qualname_symbol = symbols_.intern(qualified);
        d.name = symbols_.text(d.name_symbol);
        d.qualname = symbols_.text(d.qualname_symbol);
        d.span_start = stmt->start;
        d.span_end = stmt->end;
        // Definitions come in text order, so each search starts near the last one.
        const Position start = module_.lines.position(stmt->start, last_line_);
        d.range = Range{start, module_.lines.position(stmt->end, start.line)};
        last_line_ = start.line;
        d.is_private = is_private_name(name);
        d.kind = kind;
        return d;
    }

    // A Name's id or an Attribute's last name, as written; nothing for other expressions.
    std::optional<std::string_view> last_name(const ast::Expr* expr) const {
        if (const auto* name = expr->as_if<ast::Name>()) return name_of(name);
        if (const auto* attribute = expr->as_if<ast::Attribute>()) return attribute_name(attribute);
        return std::nullopt;
    }

    // Decorator names: the last name of the callee of calls, or of the expression; and
    // beside each, the decorator's dotted path (decorator_path).
    void decorator_names(ast::Span<ast::Expr*> decorators, std::vector<std::string>& out,
                         std::vector<std::string>* paths = nullptr) const {
        for (const ast::Expr* decorator : decorators) {
            const ast::Expr* expr = decorator;
            while (const auto* call = expr->as_if<ast::Call>()) expr = call->func;
            if (const auto name = last_name(expr)) {
                out.emplace_back(*name);
                if (paths != nullptr) paths->push_back(decorator_path(decorator));
            }
        }
    }

    // Base names of a class, for the test-case rule of liveness: through a subscript
    // (`Generic[T]`), the last name.
    void base_names(ast::Span<ast::Expr*> bases, std::vector<std::string>& out) const {
        for (const ast::Expr* expr : bases) {
            if (const auto* subscript = expr->as_if<ast::Subscript>()) expr = subscript->value;
            if (const auto name = last_name(expr)) out.emplace_back(*name);
        }
    }

    // Module-level variables bound by an assignment, in source order. Each carries how
    // many places the statement stores into: every name, attribute, subscript and starred
    // target, tuples and lists taken apart, counted up to 65,535. One statement binds them
    // all, so cutting it for one dead name would also drop the others (`Enum = Flag = None`).
    void variables(ast::Span<ast::Expr*> targets, const ast::Stmt* stmt) {
        std::vector<const ast::Expr*>& work = stacks_.targets;
        std::vector<std::string_view>& names = stacks_.target_names;
        work.clear();
        names.clear();
        for (std::uint32_t i = targets.size; i-- > 0;) work.push_back(targets[i]);
        std::uint16_t places = 0;
        while (!work.empty()) {
            const ast::Expr* expr = work.back();
            work.pop_back();
            if (const auto* tuple = expr->as_if<ast::Tuple>()) {
                for (auto it = tuple->elts.end(); it != tuple->elts.begin();) work.push_back(*--it);
                continue;
            }
            if (const auto* list = expr->as_if<ast::List>()) {
                for (auto it = list->elts.end(); it != list->elts.begin();) work.push_back(*--it);
                continue;
            }
            if (places < UNCOUNTED_TARGETS) ++places;
            if (const auto* name = expr->as_if<ast::Name>()) {
                const std::string_view id = name_of(name);
                if (id != "__all__" && !is_dunder(id) && !is_throwaway(id)) names.push_back(id);
            }
        }
        for (const std::string_view id : names) define(id, {}, DefinitionKind::Variable, stmt).statement_targets = places;
    }

    // Exports: string entries of a list or tuple assigned to __all__.
    static bool is_all(const ast::Expr* expr) {
        const auto* name = expr->as_if<ast::Name>();
        return name != nullptr && name->id == "__all__";
    }
    // `__all__.append("x")` and `__all__.extend([...])` at module level add to the exports
    // as `__all__ += [...]` does: a name listed so is imported by `from m import *`, which
    // fails once the name is gone.
    void export_call(const ast::Expr* value) {
        const auto* call = value->as_if<ast::Call>();
        if (call == nullptr || call->args.size != 1 || !call->keywords.empty()) return;
        const auto* method = call->func->as_if<ast::Attribute>();
        if (method == nullptr || !is_all(method->value)) return;
        const ast::Expr* argument = call->args[0];
        if (method->attr == "extend") {
            exports(argument);
        } else if (method->attr == "append") {
            const auto* constant = argument->as_if<ast::Constant>();
            if (constant != nullptr && constant->value_kind == ast::ConstantKind::Str) {
                summary_.exports.emplace_back(constant->value);
            }
        }
    }

    void exports(const ast::Expr* value) {
        if (value == nullptr) return;
        ast::Span<ast::Expr*> elements;
        if (const auto* list = value->as_if<ast::List>()) {
            elements = list->elts;
        } else if (const auto* tuple = value->as_if<ast::Tuple>()) {
            elements = tuple->elts;
        } else {
            return;
        }
        for (const ast::Expr* element : elements) {
            const auto* constant = element->as_if<ast::Constant>();
            if (constant != nullptr && constant->value_kind == ast::ConstantKind::Str) {
                summary_.exports.emplace_back(constant->value);
            }
        }
    }

    // Annotations and defaults of a parameter list, then those of *args and **kwargs.
    void parameters(const ast::Arguments* args) {
        if (args == nullptr) return;
        const std::size_t positional = args->posonlyargs.size + args->args.size;
        const std::size_t first_default = positional - std::min<std::size_t>(positional, args->defaults.size);
        std::size_t index = 0;
        for (ast::Span<ast::Arg*> group : {args->posonlyargs, args->args}) {
            for (const ast::Arg* arg : group) {
                visit(arg->annotation);
                if (index >= first_default) visit(args->defaults[static_cast<std::uint32_t>(index - first_default)]);
                ++index;
            }
        }
        for (std::uint32_t i = 0; i < args->kwonlyargs.size; ++i) {
            visit(args->kwonlyargs[i]->annotation);
            if (i < args->kw_defaults.size) visit(args->kw_defaults[i]);
        }
        if (args->vararg != nullptr) visit(args->vararg->annotation);
        if (args->kwarg != nullptr) visit(args->kwarg->annotation);
    }

    void comprehensions(ast::Span<ast::Comprehension*> generators) {
        for (const ast::Comprehension* generator : generators) {
            visit(generator->iter);
            visit_all(generator->ifs);
        }
    }

    // A list, set or generator comprehension: its element, then its clauses.
    template <class Comprehension>
    void element_comprehension(const Comprehension* comp) {
        visit(comp->elt);
        comprehensions(comp->generators);
    }

    // Bounds, constraints and defaults of type parameters: Python evaluates them when
    // asked, and type checkers always do, so what they name is used.
    void type_parameters(ast::Span<ast::TypeParam*> params) {
        for (const ast::TypeParam* param : params) {
            switch (param->kind) {
                case ast::TypeParamKind::TypeVar: {
                    const auto* var = param->as<ast::TypeVar>();
                    visit(var->bound);
                    visit(var->default_value);
                    break;
                }
                case ast::TypeParamKind::ParamSpec: visit(param->as<ast::ParamSpec>()->default_value); break;
                case ast::TypeParamKind::TypeVarTuple: visit(param->as<ast::TypeVarTuple>()->default_value); break;
            }
        }
    }

    // A match pattern looks up the classes and values it names, and a class pattern's
    // keywords read those attributes of the subject: `case Point(x=0)` uses Point and x.
    // Patterns nest without limit, so they are walked with a stack of their own.
    void pattern(const ast::Pattern* root) {
        std::vector<const ast::Pattern*>& work = stacks_.patterns;
        work.clear();
        if (root != nullptr) work.push_back(root);
        // Reversed, so that they come off the stack in source order.
        const auto push_all = [&](ast::Span<ast::Pattern*> patterns) {
            for (std::uint32_t i = patterns.size; i-- > 0;) work.push_back(patterns[i]);
        };
        while (!work.empty()) {
            const ast::Pattern* p = work.back();
            work.pop_back();
            switch (p->kind) {
                case ast::PatternKind::MatchValue: visit(p->as<ast::MatchValue>()->value); break;
                case ast::PatternKind::MatchSingleton:
                case ast::PatternKind::MatchStar: break;
                case ast::PatternKind::MatchSequence: push_all(p->as<ast::MatchSequence>()->patterns); break;
                case ast::PatternKind::MatchMapping: {
                    const auto* mapping = p->as<ast::MatchMapping>();
                    visit_all(mapping->keys);
                    push_all(mapping->patterns);
                    break;
                }
                case ast::PatternKind::MatchClass: {
                    const auto* cls = p->as<ast::MatchClass>();
                    visit(cls->cls);
                    for (const std::string_view attr : cls->kwd_attrs) reference(attr, scope_);
                    push_all(cls->kwd_patterns);
                    push_all(cls->patterns);
                    break;
                }
                case ast::PatternKind::MatchAs: {
                    const ast::Pattern* inner = p->as<ast::MatchAs>()->pattern;
                    if (inner != nullptr) work.push_back(inner);
                    break;
                }
                case ast::PatternKind::MatchOr: push_all(p->as<ast::MatchOr>()->patterns); break;
            }
        }
    }

    // Imports: the names they bring in count as mentions.
    void import(const ast::Import* stmt, Symbol scope) {
        for (const ast::Alias* alias : stmt->names) {
            const std::string_view name = alias->name;
            reference(name, scope);
            reference(name.substr(0, name.find('.')), scope);
            summary_.imports.emplace_back(name);
        }
    }
    void import_from(const ast::ImportFrom* stmt, Symbol scope) {
        const std::string resolved = resolve_import_module(module_.module, is_package_init_, stmt->level, stmt->module);
        const Symbol target = resolved.empty() ? NO_SYMBOL : symbols_.intern(resolved);
        if (!resolved.empty()) summary_.imports.push_back(resolved);
        for (const ast::Alias* alias : stmt->names) {
            if (!resolved.empty() && alias->name != "*") {
                std::string& submodule = summary_.imports.emplace_back(resolved);
                submodule += '.';
                submodule += alias->name;
            }
            if (alias->name == "*") {
                if (target != NO_SYMBOL) reference(resolved, scope);
            } else {
                reference(alias->name, scope, target);
            }
        }
    }

    // ---- Statements ----------------------------------------------------------------

    void statement(const StatementTask& context, const ast::Stmt* stmt) {
        const Symbol scope = context.scope;
        scope_ = scope;
        class_name_ = context.class_name;
        switch (stmt->kind) {
            case ast::StmtKind::FunctionDef:
            case ast::StmtKind::AsyncFunctionDef: {
                const auto* def = stmt->as<ast::FunctionDef>();
                const std::string_view name = definition_name(stmt, def->name);
                const DefinitionKind kind = context.class_name.empty() ? DefinitionKind::Function : DefinitionKind::Method;
                Definition& d = define(name, context.class_name, kind, stmt);
                d.decorated = !def->decorator_list.empty();
                decorator_names(def->decorator_list, d.decorators, &d.decorator_paths);
                d.decorator_verdict = judge_decorator(*def, kind == DefinitionKind::Method);
                const Symbol inner = d.qualname_symbol;
                visit_all(def->decorator_list);
                // Annotations, defaults and type parameters are mentions of the function itself.
                scope_ = inner;
                type_parameters(def->type_params);
                parameters(def->args);
                visit(def->returns);
                StatementTask body = body_context(context, false);
                body.scope = inner;
                push_statements(def->body, body);
                break;
            }
            case ast::StmtKind::ClassDef: {
                const auto* cls = stmt->as<ast::ClassDef>();
                const std::string_view name = definition_name(stmt, cls->name);
                Definition& d = define(name, context.class_name, DefinitionKind::Class, stmt);
                d.decorated = !cls->decorator_list.empty();
                decorator_names(cls->decorator_list, d.decorators, &d.decorator_paths);
                base_names(cls->bases, d.bases);
                const Symbol inner = d.qualname_symbol;
                visit_all(cls->decorator_list);
                type_parameters(cls->type_params);
                visit_all(cls->bases);
                for (const ast::Keyword* keyword : cls->keywords) visit(keyword->value);
                StatementTask body = body_context(context, false);
                body.scope = inner;
                body.class_name = name;
                push_statements(cls->body, body);
                break;
            }
            case ast::StmtKind::Return: visit(stmt->as<ast::Return>()->value); break;
            case ast::StmtKind::Delete: visit_all(stmt->as<ast::Delete>()->targets); break;
            case ast::StmtKind::Assign: {
                const auto* assign = stmt->as<ast::Assign>();
                if (context.module_level) {
                    for (const ast::Expr* target : assign->targets) {
                        const auto* name = target->as_if<ast::Name>();
                        if (name != nullptr && name_of(name) == "__all__") {
                            exports(assign->value);
                            break;
                        }
                    }
                    variables(assign->targets, stmt);
                    visit(assign->value);
                    // `registry["x"] = f` and `config.debug = True` use the object they
                    // store into: without its definition the module fails on import.
                    for (const ast::Expr* target : assign->targets) visit_target(target);
                } else {
                    visit(assign->value);
                    for (const ast::Expr* target : assign->targets) visit_target(target);
                }
                break;
            }
            case ast::StmtKind::TypeAlias: {
                const auto* alias = stmt->as<ast::TypeAlias>();
                visit(alias->name);
                type_parameters(alias->type_params);
                visit(alias->value);
                break;
            }
            case ast::StmtKind::AugAssign: {
                const auto* aug = stmt->as<ast::AugAssign>();
                if (context.module_level && aug->op == ast::Operator::Add && is_all(aug->target)) exports(aug->value);
                // `x += 1` reads x: without its definition the statement fails.
                if (const auto* name = aug->target->as_if<ast::Name>()) {
                    reference(name_of(name), scope_);
                } else {
                    visit(aug->target);
                }
                visit(aug->value);
                break;
            }
            case ast::StmtKind::AnnAssign: {
                const auto* ann = stmt->as<ast::AnnAssign>();
                const auto* name = ann->target->as_if<ast::Name>();
                if (context.module_level && name != nullptr) {
                    const std::string_view id = name_of(name);
                    if (id == "__all__") {
                        exports(ann->value);
                    } else if (!is_throwaway(id)) {
                        define(id, {}, DefinitionKind::Variable, stmt);
                    }
                }
                visit(ann->annotation);
                visit(ann->value);
                if (name == nullptr) visit_target(ann->target);  // `config.level: int = 3`
                break;
            }
            case ast::StmtKind::For:
            case ast::StmtKind::AsyncFor: {
                const auto* loop = stmt->as<ast::For>();
                visit(loop->iter);
                push_statements(loop->body, body_context(context, false));
                push_statements(loop->orelse, body_context(context, false));
                break;
            }
            case ast::StmtKind::While: {
                const auto* loop = stmt->as<ast::While>();
                visit(loop->test);
                push_statements(loop->body, body_context(context, false));
                push_statements(loop->orelse, body_context(context, false));
                break;
            }
            case ast::StmtKind::If: {
                const auto* branch = stmt->as<ast::If>();
                visit(branch->test);
                push_statements(branch->body, context);
                push_statements(branch->orelse, context);
                break;
            }
            case ast::StmtKind::With:
            case ast::StmtKind::AsyncWith: {
                const auto* with = stmt->as<ast::With>();
                for (const ast::WithItem* item : with->items) visit(item->context_expr);
                push_statements(with->body, body_context(context, false));
                break;
            }
            case ast::StmtKind::Match: {
                const auto* match = stmt->as<ast::Match>();
                visit(match->subject);
                for (const ast::MatchCase* c : match->cases) {
                    pattern(c->pattern);
                    visit(c->guard);
                }
                for (const ast::MatchCase* c : match->cases) push_statements(c->body, body_context(context, false));
                break;
            }
            case ast::StmtKind::Raise: {
                const auto* raise = stmt->as<ast::Raise>();
                visit(raise->exc);
                visit(raise->cause);
                break;
            }
            case ast::StmtKind::Try:
            case ast::StmtKind::TryStar: {
                const auto* attempt = stmt->as<ast::Try>();
                for (const ast::ExceptHandler* handler : attempt->handlers) visit(handler->type);
                // Bodies in source order; only handler bodies leave module level.
                push_statements(attempt->body, context);
                for (const ast::ExceptHandler* handler : attempt->handlers) {
                    push_statements(handler->body, body_context(context, false));
                }
                push_statements(attempt->orelse, context);
                push_statements(attempt->finalbody, context);
                break;
            }
            case ast::StmtKind::Assert: {
                const auto* check = stmt->as<ast::Assert>();
                visit(check->test);
                visit(check->msg);
                break;
            }
            case ast::StmtKind::Import: import(stmt->as<ast::Import>(), scope); break;
            case ast::StmtKind::ImportFrom: import_from(stmt->as<ast::ImportFrom>(), scope); break;
            case ast::StmtKind::Expr: {
                const ast::Expr* value = stmt->as<ast::ExprStmt>()->value;
                if (context.module_level) export_call(value);
                visit(value);
                break;
            }
            default: break;  // Global, Nonlocal, Pass, Break, Continue
        }
    }

    // ---- Expressions ---------------------------------------------------------------

    void expression(const ast::Expr* expr) {
        switch (expr->kind) {
            case ast::ExprKind::Name: name_reference(expr->as<ast::Name>()); break;
            case ast::ExprKind::Attribute: {
                const auto* attribute = expr->as<ast::Attribute>();
                visit(attribute->value);
                visit_attribute_name(attribute);
                break;
            }
            case ast::ExprKind::BoolOp: visit_all(expr->as<ast::BoolOp>()->values); break;
            case ast::ExprKind::Set: visit_all(expr->as<ast::Set>()->elts); break;
            case ast::ExprKind::List: visit_all(expr->as<ast::List>()->elts); break;
            case ast::ExprKind::Tuple: visit_all(expr->as<ast::Tuple>()->elts); break;
            case ast::ExprKind::JoinedStr: visit_all(expr->as<ast::JoinedStr>()->values); break;
            case ast::ExprKind::NamedExpr: visit(expr->as<ast::NamedExpr>()->value); break;
            case ast::ExprKind::BinOp: {
                const auto* op = expr->as<ast::BinOp>();
                visit(op->left);
                visit(op->right);
                break;
            }
            case ast::ExprKind::UnaryOp: visit(expr->as<ast::UnaryOp>()->operand); break;
            case ast::ExprKind::Await: visit(expr->as<ast::Await>()->value); break;
            case ast::ExprKind::YieldFrom: visit(expr->as<ast::YieldFrom>()->value); break;
            case ast::ExprKind::Starred: visit(expr->as<ast::Starred>()->value); break;
            case ast::ExprKind::Yield: visit(expr->as<ast::Yield>()->value); break;
            case ast::ExprKind::Lambda: {
                const auto* lambda = expr->as<ast::Lambda>();
                parameters(lambda->args);
                visit(lambda->body);
                break;
            }
            case ast::ExprKind::IfExp: {
                const auto* ifexp = expr->as<ast::IfExp>();
                visit(ifexp->test);
                visit(ifexp->body);
                visit(ifexp->orelse);
                break;
            }
            case ast::ExprKind::Dict: {
                const auto* dict = expr->as<ast::Dict>();
                visit_all(dict->keys);  // absent keys (`**m`) are null and skipped
                visit_all(dict->values);
                break;
            }
            case ast::ExprKind::ListComp: element_comprehension(expr->as<ast::ListComp>()); break;
            case ast::ExprKind::SetComp: element_comprehension(expr->as<ast::SetComp>()); break;
            case ast::ExprKind::GeneratorExp: element_comprehension(expr->as<ast::GeneratorExp>()); break;
            case ast::ExprKind::DictComp: {
                const auto* comp = expr->as<ast::DictComp>();
                visit(comp->key);
                visit(comp->value);
                comprehensions(comp->generators);
                break;
            }
            case ast::ExprKind::Compare: {
                const auto* compare = expr->as<ast::Compare>();
                visit(compare->left);
                visit_all(compare->comparators);
                break;
            }
            case ast::ExprKind::Call: {
                const auto* call = expr->as<ast::Call>();
                visit(call->func);
                visit_all(call->args);
                for (const ast::Keyword* keyword : call->keywords) visit(keyword->value);
                if (!call->args.empty()) lookup_call(call);
                break;
            }
            case ast::ExprKind::FormattedValue: {
                const auto* formatted = expr->as<ast::FormattedValue>();
                visit(formatted->value);
                visit(formatted->format_spec);
                break;
            }
            case ast::ExprKind::Subscript: {
                const auto* subscript = expr->as<ast::Subscript>();
                visit(subscript->value);
                visit(subscript->slice);
                if (subscript->value->kind == ast::ExprKind::Call) namespace_lookup(subscript);
                break;
            }
            case ast::ExprKind::Slice: {
                const auto* slice = expr->as<ast::Slice>();
                visit(slice->lower);
                visit(slice->upper);
                visit(slice->step);
                break;
            }
            case ast::ExprKind::Constant: constant(expr->as<ast::Constant>()); break;
            default: break;  // anything else records nothing
        }
    }

    // ---- Names in strings ----------------------------------------------------------

    static constexpr std::size_t MAX_NAMING_STRING = 256;

    void string_use(StringUseKind kind, std::string_view text, std::string_view owner = {}) {
        StringUse& use = summary_.string_uses.emplace_back();
        use.kind = kind;
        use.scope = scope_;
        use.text.assign(text);
        use.owner.assign(owner);
    }

    // A dotted path anywhere may load a module or a definition by name; an identifier
    // inside a class may name one of its members (`list_display = ("name", "is_old")`).
    [[gnu::noinline]] void string_constant(std::string_view text) {
        if (is_dotted_path(text)) {
            string_use(StringUseKind::Path, text);
        } else if (!class_name_.empty() && is_plain_identifier(text)) {
            string_use(StringUseKind::ClassMember, text, class_name_);
        }
    }

    static std::string_view callee_name(const ast::Expr* func) {
        if (const auto* name = func->as_if<ast::Name>()) return name->id;
        if (const auto* attribute = func->as_if<ast::Attribute>()) return attribute->attr;
        return {};
    }
    static std::optional<std::string_view> string_value(const ast::Expr* expr) {
        const auto* constant = expr->as_if<ast::Constant>();
        if (constant == nullptr || constant->value_kind != ast::ConstantKind::Str) return std::nullopt;
        return constant->value;
    }

    // The literal text an attribute name computed by `key` starts with, or nothing when
    // it starts with no literal: `"visit_" + kind`, `f"do_{cmd}"`, `"handle_%s" % event`,
    // `"on_{}".format(x)`.
    static std::string_view literal_start(const ast::Expr* key) {
        if (const auto* op = key->as_if<ast::BinOp>()) {
            if (const auto left = string_value(op->left)) {
                if (op->op == ast::Operator::Add) return *left;
                if (op->op == ast::Operator::Mod) return left->substr(0, left->find('%'));
            }
            return {};
        }
        if (const auto* joined = key->as_if<ast::JoinedStr>()) {
            if (!joined->values.empty()) {
                if (const auto first = string_value(joined->values[0])) return *first;
            }
            return {};
        }
        if (const auto* call = key->as_if<ast::Call>()) {
            const auto* method = call->func->as_if<ast::Attribute>();
            if (method != nullptr && method->attr == "format") {
                if (const auto text = string_value(method->value)) return text->substr(0, text->find('{'));
            }
        }
        return {};
    }

    // `sys.modules[__name__]`: the module itself.
    static bool is_own_module(const ast::Expr* expr) {
        const auto* subscript = expr->as_if<ast::Subscript>();
        if (subscript == nullptr) return false;
        const auto* modules = subscript->value->as_if<ast::Attribute>();
        const auto* name = subscript->slice->as_if<ast::Name>();
        return modules != nullptr && modules->attr == "modules" && name != nullptr && name->id == "__name__";
    }

    // getattr and its kin, attrgetter and methodcaller: the attribute names they spell.
    [[gnu::noinline]] void lookup_call(const ast::Call* call) {
        const std::string_view callee = callee_name(call->func);
        if (callee == "getattr" || callee == "hasattr" || callee == "setattr" || callee == "delattr") {
            if (call->args.size < 2) return;
            const ast::Expr* object = call->args[0];
            const ast::Expr* key = call->args[1];
            if (const auto name = string_value(key)) {
                if (is_plain_identifier(*name)) reference(*name, scope_);
                return;
            }
            const std::string_view prefix = identifier_prefix(literal_start(key));
            if (!prefix.empty()) {
                string_use(StringUseKind::Prefix, prefix);
                return;
            }
            const auto* self = object->as_if<ast::Name>();
            if (self != nullptr && (self->id == "self" || self->id == "cls") && !class_name_.empty()) {
                string_use(StringUseKind::SelfMembers, {}, class_name_);
            } else if (is_own_module(object)) {
                string_use(StringUseKind::ModuleMembers, module_.module);
            }
        } else if (callee == "attrgetter" || callee == "methodcaller") {
            for (const ast::Expr* argument : call->args) {
                const auto text = string_value(argument);
                if (!text) continue;
                std::string_view rest = *text;
                while (!rest.empty()) {
                    const std::size_t dot = rest.find('.');
                    const std::string_view part = rest.substr(0, dot);
                    if (is_plain_identifier(part)) reference(part, scope_);
                    if (dot == std::string_view::npos || callee == "methodcaller") break;
                    rest.remove_prefix(dot + 1);
                }
                if (callee == "methodcaller") break;
            }
        }
    }

    // `globals()[name]` and `vars()[name]`: a literal names one definition of the module,
    // a computed name may be any of them.
    [[gnu::noinline]] void namespace_lookup(const ast::Subscript* subscript) {
        const auto* call = subscript->value->as<ast::Call>();
        const std::string_view callee = callee_name(call->func);
        if (!call->args.empty() || call->func->kind != ast::ExprKind::Name ||
            (callee != "globals" && callee != "vars")) {
            return;
        }
        if (const auto name = string_value(subscript->slice)) {
            if (is_plain_identifier(*name)) reference(*name, scope_);
        } else {
            string_use(StringUseKind::ModuleMembers, module_.module);
        }
    }

    // ---- Assignment targets inside bodies -----------------------------------------

    void target(const ast::Expr* expr) {
        switch (expr->kind) {
            case ast::ExprKind::Attribute: visit(expr->as<ast::Attribute>()->value); break;
            case ast::ExprKind::Subscript: {
                const auto* subscript = expr->as<ast::Subscript>();
                visit(subscript->value);
                visit(subscript->slice);
                break;
            }
            case ast::ExprKind::Starred: visit_target(expr->as<ast::Starred>()->value); break;
            case ast::ExprKind::Tuple:
                for (const ast::Expr* element : expr->as<ast::Tuple>()->elts) visit_target(element);
                break;
            case ast::ExprKind::List:
                for (const ast::Expr* element : expr->as<ast::List>()->elts) visit_target(element);
                break;
            default: break;
        }
    }

    const SourceModule& module_;
    std::string_view source_;
    SymbolTable& symbols_;
    bool is_package_init_ = false;
    std::uint32_t last_line_ = 0;  // where the last definition started
    Symbol scope_ = NO_SYMBOL;     // the scope the expressions being walked are mentions of
    std::string_view class_name_;  // the innermost class around the statement being walked
    int depth_ = 0;                // expression levels walked by recursion
    bool on_stack_ = false;        // walking with the explicit stack
    // The walk's stacks are reused from one module to the next on each thread, so that a
    // run does not grow four fresh vectors for every file.
    struct Stacks {
        std::vector<StatementTask> statements;
        std::vector<StatementTask> pending_statements;
        std::vector<std::uintptr_t> expressions;
        std::vector<std::uintptr_t> children;
        std::vector<const ast::Expr*> targets;  // of one assignment, for its module-level names
        std::vector<std::string_view> target_names;  // the names among them that are definitions
        std::vector<const ast::Pattern*> patterns;  // of one match case
        std::string qualname;                   // of the definition being recorded
    };
    static Stacks& thread_stacks() {
        thread_local Stacks stacks;
        stacks.statements.clear();
        stacks.pending_statements.clear();
        stacks.expressions.clear();
        stacks.children.clear();
        return stacks;
    }
    Stacks& stacks_ = thread_stacks();
    std::vector<StatementTask>& statements_ = stacks_.statements;
    std::vector<StatementTask>& pending_statements_ = stacks_.pending_statements;
    std::vector<std::uintptr_t>& expressions_ = stacks_.expressions;
    std::vector<std::uintptr_t>& children_ = stacks_.children;
    ModuleSummary summary_;
};

}  // namespace

std::string resolve_import_module(std::string_view module, bool is_package_init, int level, std::string_view written) {
    if (level <= 0) return std::string(written);
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = module.find('.', start);
        parts.push_back(module.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (!is_package_init && !parts.empty()) parts.pop_back();
    for (int i = 1; i < level && !parts.empty(); ++i) parts.pop_back();
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '.';
        out += parts[i];
    }
    if (!written.empty()) {
        if (!parts.empty()) out += '.';
        out += written;
    }
    return out;
}

ModuleSummary collect_module(const SourceModule& module, SymbolTable& symbols) {
    return Collector(module, symbols).run();
}

}  // namespace vestigo
