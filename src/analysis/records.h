#pragma once
// The facts collected from one parsed file: what it defines, what it mentions, and the
// names its module-level __all__ exports.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/position.h"

namespace vestigo {

enum class DefinitionKind : std::uint8_t { Function = 0, Class = 1, Variable = 2, Method = 3 };

/// "function", "class", "variable" or "method".
constexpr std::string_view kind_word(DefinitionKind kind) {
    switch (kind) {
        case DefinitionKind::Function: return "function";
        case DefinitionKind::Class: return "class";
        case DefinitionKind::Variable: return "variable";
        case DefinitionKind::Method: return "method";
    }
    return "function";
}

struct Definition {
    std::string name;
    std::string qualname;
    std::string module;
    std::string rel_path;
    std::vector<std::string> decorators;
    Range range;
    std::uint32_t span_start = 0;
    std::uint32_t span_end = 0;
    bool is_private = false;
    DefinitionKind kind = DefinitionKind::Function;
};

struct Reference {
    std::string name;
    /// Set only by `from M import N` when M resolved: (M, N).
    std::optional<std::pair<std::string, std::string>> import_target;
    /// Qualname of the innermost enclosing function or class; absent at module level.
    std::optional<std::string> scope;
};

struct ModuleSummary {
    std::vector<Definition> definitions;
    std::vector<Reference> references;
    std::vector<std::string> exports;
};

}  // namespace vestigo
