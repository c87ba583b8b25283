#pragma once
// Names found in strings. Python code often reaches a definition by a name it spells out:
// a module loaded by its dotted path, a `"pkg.mod:func"` entry, `getattr(self, "visit_" +
// kind)`, `list_display = ("name", "was_published_recently")`. Collection records such
// strings as StringUse facts; liveness turns each into references to the definitions it
// names, which count, like every reference, only once the code holding the string is alive.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/identifiers.h"

namespace vestigo {

enum class StringUseKind : std::uint8_t {
    /// A dotted path, `a.b.c` or `a.b:c`: a module of the tree (all its module-level
    /// definitions) or the qualified name of a definition.
    Path,
    /// An identifier written inside a class: the methods of that name of the class (`owner`)
    /// and of the classes it derives from in the tree.
    ClassMember,
    /// An attribute looked up by a literal prefix and a computed rest: every function and
    /// method whose name starts with the prefix.
    Prefix,
    /// An attribute of self or cls looked up by a computed name: every method of the class
    /// (`owner`) and of the classes derived from it in the tree.
    SelfMembers,
    /// A name of the module looked up by a computed name (`globals()[name]`): every
    /// module-level definition of the module.
    ModuleMembers,
};

/// One string fact of a module. `scope` is a symbol of the table the module was collected
/// into (NO_SYMBOL at module level), as for references.
struct StringUse {
    StringUseKind kind = StringUseKind::Path;
    std::uint32_t scope = 0xFFFFFFFFu;
    std::string text;   // the path, name or prefix; empty for the member kinds
    std::string owner;  // the enclosing class's bare name, for the class kinds
};

}  // namespace vestigo
