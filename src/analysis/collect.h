#pragma once
// Definition and reference collection: one walk over a module's syntax tree that records
// what the file defines (functions, classes, methods, module-level variables), what it
// mentions (names read, attribute names, imports) and what its module-level __all__
// exports. Nothing here decides liveness.
//
// The walk keeps an explicit stack instead of recursing, so a tree of any depth the parser
// accepts (say a 100,000-term expression) is walked in constant native stack. Names are
// recorded as written in the source (a ligature stays a ligature); the symbol table knows
// which spellings Python treats as one name.

#include "analysis/records.h"
#include "analysis/source_module.h"
#include "analysis/symbol_table.h"

namespace vestigo {

/// The module's definitions and references, in the order they are met, and its __all__
/// string entries in source order. Reference and definition texts are interned in
/// `symbols`, and a definition's name and qualname view them there, so the summary
/// outlives the module but not the table's next reset. Never fails.
ModuleSummary collect_module(const SourceModule& module, SymbolTable& symbols);

/// The dotted module that `from <dots><written> import ...` names when written in
/// `module` (a file named __init__.py when `is_package_init`), or "" when it cannot be
/// resolved. `level` is the number of leading dots.
std::string resolve_import_module(std::string_view module, bool is_package_init, int level,
                                  std::string_view written);

}  // namespace vestigo
