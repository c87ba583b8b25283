#pragma once
// Parsing a whole module in module mode, as CPython 3.13 does. The first error ends the
// parse; nothing is recovered.

#include <memory>
#include <string_view>
#include <variant>

#include "python/syntax_error.h"

namespace vestigo::py {

namespace ast {
struct Module;
}
class Arena;

/// A parsed module. Owns every node (all in one arena, freed in one go, never recursively);
/// names and identifiers may be views into the source text, which must outlive it.
class ParsedModule {
public:
    ParsedModule(std::unique_ptr<Arena> arena, const ast::Module* module);
    ParsedModule(ParsedModule&&) noexcept;
    ParsedModule& operator=(ParsedModule&&) noexcept;
    ~ParsedModule();

    const ast::Module& module() const { return *module_; }

private:
    std::unique_ptr<Arena> arena_;
    const ast::Module* module_;
};

using ParseResult = std::variant<ParsedModule, SyntaxError>;

/// Parses `source` (UTF-8, optionally starting with a byte-order mark). Never crashes,
/// hangs or overflows the stack: too-deep nesting is a SyntaxError.
ParseResult parse_module(std::string_view source);

}  // namespace vestigo::py
