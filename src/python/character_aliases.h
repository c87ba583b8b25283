#pragma once
// Formal aliases of characters (control names, abbreviations such as "LF" or "NBSP") that
// "\N{...}" escapes accept in addition to the names the Unicode library resolves.

#include <optional>
#include <string>
#include <string_view>

namespace vestigo::py {

/// The character an alias names, ignoring ASCII case; nullopt when `name` is not an alias.
std::optional<char32_t> char_from_alias(std::string_view name);

}  // namespace vestigo::py
