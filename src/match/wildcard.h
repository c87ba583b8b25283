#pragma once
#include <string_view>

namespace vestigo {

/// True when `pattern` matches the whole of `text`. Only `*` is special (any run of
/// characters, the empty one included); everything else, "/" and "?" too, is literal.
/// Allocation-free; at most pattern length x text length steps.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace vestigo
