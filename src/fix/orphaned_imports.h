#pragma once
// Imports that a fix leaves behind. When the cuts take the last use in a file of a name
// that the file imports at module level, the import goes too: the one name out of
// `from x import a, b`, or the whole statement when all its names go. An import stays
// when its name is still written anywhere else in the file (code, decorators,
// annotations, strings such as `__all__` entries or forward references, even comments),
// when another file imports that name from this one, when it is a package's __init__.py
// and another file mentions the name, and always for `from __future__` and `*` imports.

#include <string>
#include <string_view>
#include <vector>

#include "finding/cross_file_uses.h"

namespace vestigo {

struct ImportTidying {
    std::string text;                // the new text; `after` unchanged when nothing went
    std::vector<std::string> names;  // the names whose imports went, in text order
};

/// `before` is the file's text as analysed, `after` the same after the cuts, `path` the
/// file relative to the root. Only names written in `before` outside the module-level
/// imports and not in `after` count as orphaned, so imports that were unused already stay.
/// Nothing changes when `after` does not parse or the result would not.
ImportTidying remove_orphaned_imports(std::string_view before, std::string_view after, std::string_view path,
                                      const CrossFileUses& uses);

}  // namespace vestigo
