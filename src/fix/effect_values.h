#pragma once
// An unused name may be bound to a value whose evaluation does something: a call
// (`_handle = atexit.register(cleanup)`), an await or yield, a subscript or attribute read,
// an assignment expression. Cutting the whole statement would cut that too; only the
// binding goes, and the value stays as a statement of its own.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vestigo {

/// Where the value of the assignment `statement` begins (an offset into it) when
/// evaluating the value may have effects; nothing when the value is plain data (literals,
/// names, operators over them, displays of them), when there is no value (`x: int`), or
/// when the statement does not tokenize.
std::optional<std::uint32_t> effectful_value_start(std::string_view statement);

/// Where, in the class statement `statement`, the first assignment of its body (nested
/// classes and blocks included, method bodies not) starts whose value may have effects:
/// the body runs when the class is defined, so cutting the class would cut that too.
/// Nothing when there is none or the statement does not tokenize.
std::optional<std::uint32_t> class_body_effect(std::string_view statement);

}  // namespace vestigo
