// EP013 over the whole workspace: which definitions stand under a decorator that may
// register them. A decorator is known by its last name, like everything else here; when
// the tree defines something of that name, its verdict decides, else the table of pure
// outside decorators does.

#include <unordered_map>

#include "analysis/decorator_rules.h"
#include "analysis/liveness.h"

namespace vestigo {
namespace {

struct NameVerdict {
    bool defined = false;  // the tree defines something of this name
    std::uint8_t verdict = 0;
};

}  // namespace

std::vector<std::uint32_t> Workspace::registered_definitions() const {
    std::vector<std::uint32_t> registered;
    const std::size_t count = definitions_.size();
    // The decorators' last names, by key; most definitions have none.
    std::unordered_map<Symbol, NameVerdict> by_name;
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        const StoredDefinition& definition = definitions_[i];
        if (definition.decorators == NO_DECORATORS) continue;
        for (const std::string& decorator : decorators_[definition.decorators]) {
            if (const std::optional<Symbol> symbol = symbols_.find(decorator)) {
                by_name.emplace(symbols_.key(*symbol), NameVerdict{});
            }
            any = true;
        }
    }
    if (!any) return registered;
    if (!by_name.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto found = by_name.find(definition_keys_[i].name);
            if (found == by_name.end()) continue;
            NameVerdict& entry = found->second;
            entry.defined = true;
            const StoredDefinition& definition = definitions_[i];
            const bool function = definition.kind == DefinitionKind::Function || definition.kind == DefinitionKind::Method;
            // A class or a variable of that name (an instance, an alias of an outside
            // decorator) is not known: it may register.
            entry.verdict |= function ? definition.decorator_verdict : (REGISTERS_BARE | REGISTERS_CALLED);
        }
    }
    const auto registers = [&](const StoredDefinition& definition) {
        const std::vector<std::string>& names = decorators_[definition.decorators];
        const std::vector<std::string>& paths = decorator_paths_[definition.decorators];
        for (std::size_t d = 0; d < names.size(); ++d) {
            std::string_view path = d < paths.size() ? std::string_view(paths[d]) : std::string_view(names[d]);
            const bool called = path.ends_with("()");
            if (called) path.remove_suffix(2);
            const std::optional<Symbol> symbol = symbols_.find(names[d]);
            const auto found = symbol ? by_name.find(symbols_.key(*symbol)) : by_name.end();
            if (found != by_name.end() && found->second.defined) {
                if (found->second.verdict & (called ? REGISTERS_CALLED : REGISTERS_BARE)) return true;
            } else if (!is_pure_outside_decorator(path)) {
                return true;
            }
        }
        return false;
    };
    // A registered method is called through its class, so the classes around it count too,
    // as for every other entry point.
    struct Open {
        std::uint32_t index;
        std::uint32_t end;
    };
    std::vector<Open> open;
    for (std::size_t i = 0; i < count; ++i) {
        const StoredDefinition& definition = definitions_[i];
        if (i == 0 || definition.rel_path != definitions_[i - 1].rel_path) open.clear();
        while (!open.empty() && open.back().end <= definition.span_start) open.pop_back();
        if (definition.decorators != NO_DECORATORS && registers(definition)) {
            registered.push_back(static_cast<std::uint32_t>(i));
            for (const Open& around : open) registered.push_back(around.index);
        }
        if (definition.kind == DefinitionKind::Class) open.push_back({static_cast<std::uint32_t>(i), definition.span_end});
    }
    return registered;
}

}  // namespace vestigo
