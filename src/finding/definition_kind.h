#pragma once
// The four kinds of definition the tool reports. Analysis assigns them, and reports and fix
// print and match them, so they sit below all three.

#include <cstdint>
#include <string_view>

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

}  // namespace vestigo
