#pragma once
// What the base-class lookup needs of one module, tree or outside: how its module-level
// names are bound (classes, imports, aliases), the modules it star-imports, and each class
// with its bases as dotted paths. For an outside module also the names it mentions, which
// tell what its classes may call on a subclass.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "python/ast.h"

namespace vestigo {

/// One class statement, at any depth.
struct ClassFacts {
    std::string name;
    std::uint32_t span_start = 0;  // of the `class` keyword
    /// Each base (and a `metaclass=` keyword) as a dotted path ("json.JSONEncoder",
    /// "ListView"); "" for a base that is no such path (a call, an expression).
    std::vector<std::string> bases;
    /// The span starts of the functions and classes written directly in its body (inside
    /// `if` and `try` blocks too).
    std::vector<std::uint32_t> members;
};

/// How one module-level name is bound; the first binding of the module's main line wins
/// over one made in an `except` handler, a later one over an earlier one otherwise.
struct NameBinding {
    enum class Kind : std::uint8_t { Class, Import, Alias, Other };
    Kind kind = Kind::Other;
    /// Import: the module, and the name imported from it ("" for the module itself).
    /// Alias: the dotted path assigned (`ListView = generic.ListView`).
    std::string module;
    std::string name;
    std::uint32_t class_index = 0;  // Class: into ModuleClassFacts::classes
};

/// The names an outside module mentions: every function and class it defines, every
/// attribute it reads, every identifier written as a string, and the literal starts of
/// names it builds (`"visit_" + kind`, `"clean_%s" % name`, `f"do_{cmd}"`).
struct Mentions {
    std::unordered_set<std::string> names;
    std::vector<std::string> prefixes;

    bool mention(std::string_view name) const;
};

struct ModuleClassFacts {
    std::string module;  // dotted name
    bool package_init = false;
    bool outside = false;  // read from the library, not part of the tree
    std::unordered_map<std::string, NameBinding> names;
    std::vector<std::string> star_modules;  // resolved dotted names, in order
    std::vector<ClassFacts> classes;         // in text order
    /// What a module-level class's own name was bound to before its statement, by class
    /// index: `class Widget(Widget)` derives from the Widget imported above it.
    std::unordered_map<std::uint32_t, NameBinding> shadowed;
    Mentions mentions;                       // filled for outside modules only
};

/// The facts of a parsed module named `module` (a package's __init__ when
/// `package_init`); with `mentions`, also the names it mentions.
ModuleClassFacts collect_class_facts(const py::ast::Module& syntax, std::string module, bool package_init,
                                     bool mentions);

}  // namespace vestigo
