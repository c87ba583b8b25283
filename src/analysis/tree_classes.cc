// The tree's side of the base-class lookup: a module's classes tied to its definitions.

#include <unordered_map>

#include "analysis/outside_bases.h"

namespace vestigo {

TreeModuleClasses tree_module_classes(const SourceModule& module, const ModuleSummary& summary) {
    const bool package_init = module.rel_path == "__init__.py" || module.rel_path.ends_with("/__init__.py");
    TreeModuleClasses out;
    out.facts = collect_class_facts(module.syntax(), module.module, package_init, /*mentions=*/false);
    if (out.facts.classes.empty()) return out;
    // A class or function statement starts where its definition's span does.
    std::unordered_map<std::uint32_t, std::uint32_t> by_start;
    for (std::uint32_t i = 0; i < summary.definitions.size(); ++i) {
        const Definition& definition = summary.definitions[i];
        if (definition.kind == DefinitionKind::Class || definition.kind == DefinitionKind::Method) {
            by_start.emplace(definition.span_start, i);
        }
    }
    out.classes.resize(out.facts.classes.size());
    for (std::size_t c = 0; c < out.facts.classes.size(); ++c) {
        const ClassFacts& facts = out.facts.classes[c];
        const auto owner = by_start.find(facts.span_start);
        // Classes without bases are kept too: a mixin's members answer for the classes
        // that combine it with an outside base.
        if (owner == by_start.end()) continue;
        out.classes[c].definition = owner->second;
        for (const std::uint32_t start : facts.members) {
            const auto member = by_start.find(start);
            if (member == by_start.end()) continue;
            const Definition& definition = summary.definitions[member->second];
            // Private members follow the ordinary rules: a base class names its own hooks
            // in public.
            if (definition.is_private) continue;
            out.classes[c].members.emplace_back(member->second, std::string(definition.name));
        }
    }
    return out;
}

}  // namespace vestigo
