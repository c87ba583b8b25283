#pragma once
// Methods that a base class from outside the tree calls. A framework calls what a
// project's class overrides (Django's `get_queryset`, JSONEncoder's `default`,
// NodeVisitor's `visit_<Node>`), and nothing in the tree names those methods. The
// outside code itself says what it calls: each class's bases are followed through the
// imports to the module that defines them, in the tree or in the Python library, and up
// their own bases; a public member of the tree's class stays alive (once its class is)
// when an outside module on that chain mentions its name. A base that cannot be followed
// keeps every public member: what it calls is not known.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/class_facts.h"
#include "analysis/records.h"
#include "analysis/source_module.h"

namespace vestigo {

/// The entry-point rule of this lookup, switched off like any other by `ignore`.
inline constexpr std::string_view OUTSIDE_BASES_CODE = "EP014";

/// One tree module's class facts, with each class tied to its definitions.
struct TreeModuleClasses {
    ModuleClassFacts facts;
    struct Class {
        static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
        std::uint32_t definition = NONE;  // the class's definition index
        /// Its public functions and classes written directly in its body: definition
        /// index and name.
        std::vector<std::pair<std::uint32_t, std::string>> members;
    };
    std::vector<Class> classes;  // beside facts.classes
};

/// The class facts of a loaded module, each class tied to the definitions `summary`
/// collected from it (indices within the summary).
TreeModuleClasses tree_module_classes(const SourceModule& module, const ModuleSummary& summary);

/// A member kept alive by the classes its class derives from: definition indices.
struct KeptMember {
    std::uint32_t owner = 0;
    std::uint32_t member = 0;
    friend bool operator==(const KeptMember&, const KeptMember&) = default;
};

struct OutsideBaseOutcome {
    std::vector<KeptMember> kept;  // in tree order
    std::size_t modules_read = 0;  // outside modules parsed
};

/// Follows the bases of every class of `tree` and returns the members kept alive. Outside
/// modules are looked for in `library` (in order), read only when a base leads to them,
/// each at most once, and parsed on up to `threads` workers (0: one per processor). A
/// module that cannot be found, read or parsed leaves the bases that lead to it unknown.
OutsideBaseOutcome members_kept_by_outside_bases(const std::vector<TreeModuleClasses>& tree,
                                                 const std::vector<std::filesystem::path>& library, unsigned threads);

}  // namespace vestigo
