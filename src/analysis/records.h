#pragma once
// The facts collected from one parsed file: what it defines, what it mentions, and the
// names its module-level __all__ exports.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/string_names.h"
#include "analysis/symbol_table.h"
#include "base/position.h"
#include "finding/definition_kind.h"

namespace vestigo {

/// One definition of a module. Its module and path are those of the ModuleSummary that
/// holds it. `name` and `qualname` view texts held elsewhere: collection leaves them in the
/// symbol table the module was collected into.
struct Definition {
    std::string_view name;
    std::string_view qualname;
    std::vector<std::string> decorators;
    /// Beside each decorator name, the decorator's dotted path as decorator_path() gives it
    /// ("app.route()"); empty for a definition made by hand.
    std::vector<std::string> decorator_paths;
    /// For a class, the name of each base as written: a Name's id or an Attribute's last
    /// name, through a subscript (`Generic[T]` gives "Generic"); other bases give none.
    std::vector<std::string> bases;
    Range range;
    std::uint32_t span_start = 0;
    std::uint32_t span_end = 0;
    bool is_private = false;
    /// Decorators stand before the span: any `@` line, whatever its expression (so also
    /// where `decorators` holds no name).
    bool decorated = false;
    DefinitionKind kind = DefinitionKind::Function;
    /// A `# vestigo: keep` or `used` directive covering its code stands on or above it:
    /// the definition is an entry point.
    bool kept = false;
    /// For a function or method, how it treats what it decorates when used as a decorator
    /// (DecoratorVerdict bits).
    std::uint8_t decorator_verdict = 0;
    /// How many places the definition's statement stores into: every name, attribute,
    /// subscript and starred target of an assignment, 65,535 for that many or more; 1 for
    /// a statement that binds only this definition. fix cuts a shared statement only with
    /// all of them, and never one whose places were too many to count.
    std::uint16_t statement_targets = 1;
    /// `name` and `qualname` as symbols of the table the module was collected into, or
    /// NO_SYMBOL for a definition made by hand.
    Symbol name_symbol = NO_SYMBOL;
    Symbol qualname_symbol = NO_SYMBOL;
};

/// What the entry-point rules and the finding stage read of a definition, as views into
/// a Definition and its module's texts or into the compact record the run keeps of it.
struct DefinitionView {
    std::string_view name;
    std::string_view qualname;
    std::string_view module;
    std::string_view rel_path;
    std::span<const std::string> decorators;
    Range range;
    std::uint32_t span_start = 0;
    std::uint32_t span_end = 0;
    bool is_private = false;
    bool decorated = false;
    DefinitionKind kind = DefinitionKind::Function;
    std::uint16_t statement_targets = 1;

    DefinitionView() = default;
    /// A view of `d`, a definition of `module` in the file `rel_path`; all must outlive it.
    DefinitionView(const Definition& d, std::string_view module, std::string_view rel_path)
        : name(d.name), qualname(d.qualname), module(module), rel_path(rel_path), decorators(d.decorators),
          range(d.range), span_start(d.span_start), span_end(d.span_end), is_private(d.is_private),
          decorated(d.decorated), kind(d.kind), statement_targets(d.statement_targets) {}
};

/// One recorded use of a name. Its texts are symbols of the run's SymbolTable (the name
/// as written; SymbolTable::key gives the form liveness compares), so a reference costs
/// 16 bytes and no allocation.
struct Reference {
    Symbol name = NO_SYMBOL;
    /// Set only by `from M import N` when M resolved: M, and N (the same text as `name`).
    Symbol import_module = NO_SYMBOL;
    Symbol import_name = NO_SYMBOL;
    /// Qualname of the innermost enclosing function or class; NO_SYMBOL at module level.
    Symbol scope = NO_SYMBOL;
};

struct ModuleSummary {
    std::string module;    // dotted module name
    std::string rel_path;  // the file, relative to the analysis root
    std::vector<Definition> definitions;
    std::vector<Reference> references;
    std::vector<std::string> exports;
    std::vector<StringUse> string_uses;  // in the order they are met
    /// The modules the file imports, as dotted names: `import a.b` gives "a.b"; `from a
    /// import b` gives "a" and "a.b" (b may be a module); relative imports resolved.
    std::vector<std::string> imports;
};

}  // namespace vestigo
