// The names that strings spell, resolved against the whole workspace: each StringUse
// becomes references from its scope to the qualified names of the definitions it names.

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "analysis/liveness.h"

namespace vestigo {
namespace {

// A method's class: its qualified name less the module in front and the name behind.
std::string_view owner_of(std::string_view qualname, std::string_view module, std::string_view name) {
    if (qualname.size() < module.size() + name.size() + 2) return {};
    return qualname.substr(module.size() + 1, qualname.size() - module.size() - name.size() - 2);
}

// A definition made at module level of its module: function, class or variable whose
// qualified name is the module's and its own.
bool module_level(std::string_view qualname, std::string_view module, std::string_view name, DefinitionKind kind) {
    return kind != DefinitionKind::Method && qualname.size() == module.size() + name.size() + 1;
}

}  // namespace

std::vector<std::pair<Symbol, Symbol>> Workspace::string_edges() const {
    std::vector<std::pair<Symbol, Symbol>> edges;
    if (string_uses_.empty()) return edges;
    const std::size_t count = definitions_.size();
    const auto key_of_text = [&](std::string_view text) -> Symbol {
        const std::optional<Symbol> symbol = symbols_.find(text);
        return symbol ? symbols_.key(*symbol) : NO_SYMBOL;
    };

    // What the uses ask for, gathered first so that each index below holds only that.
    std::unordered_map<Symbol, std::vector<std::uint32_t>> module_members;  // module key -> definitions
    std::unordered_map<Symbol, std::vector<std::uint32_t>> members_by_name;  // method name key -> methods
    std::unordered_map<Symbol, std::vector<std::uint32_t>> methods_by_owner;  // class name key -> methods
    bool prefixes = false;
    bool classes = false;
    const auto path_candidates = [](std::string_view text) {
        std::string dotted(text);
        std::replace(dotted.begin(), dotted.end(), ':', '.');
        // A src-layout tree names its package "src.pkg"; the package itself calls it "pkg".
        return std::array<std::string, 2>{dotted, "src." + dotted};
    };
    // Each use's texts are looked up once: [0] the text or first path candidate, [1] the
    // owner or second path candidate.
    std::vector<std::array<Symbol, 2>> use_keys(string_uses_.size(), {NO_SYMBOL, NO_SYMBOL});
    for (std::size_t u = 0; u < string_uses_.size(); ++u) {
        const StringUse& use = string_uses_[u];
        std::array<Symbol, 2>& found = use_keys[u];
        switch (use.kind) {
            case StringUseKind::Path: {
                const auto candidates = path_candidates(use.text);
                for (std::size_t c = 0; c < 2; ++c) {
                    found[c] = key_of_text(candidates[c]);
                    if (found[c] != NO_SYMBOL) module_members.emplace(found[c], std::vector<std::uint32_t>{});
                }
                break;
            }
            case StringUseKind::ModuleMembers:
                found[0] = key_of_text(use.text);
                if (found[0] != NO_SYMBOL) module_members.emplace(found[0], std::vector<std::uint32_t>{});
                break;
            case StringUseKind::ClassMember:
                found[0] = key_of_text(use.text);
                found[1] = key_of_text(use.owner);
                if (found[0] != NO_SYMBOL && found[1] != NO_SYMBOL) {
                    members_by_name.emplace(found[0], std::vector<std::uint32_t>{});
                }
                classes = true;
                break;
            case StringUseKind::SelfMembers:
                found[1] = key_of_text(use.owner);
                classes = true;
                break;
            case StringUseKind::Prefix: prefixes = true; break;
        }
    }

    // One pass over the definitions fills the indices.
    std::vector<std::pair<std::string_view, std::uint32_t>> callables;  // by name, for prefixes
    std::unordered_map<std::uint32_t, Symbol> owner_of_method;  // of the methods strings name
    for (std::size_t i = 0; i < count; ++i) {
        const StoredDefinition& definition = definitions_[i];
        const auto index = static_cast<std::uint32_t>(i);
        const std::string_view module = symbols_.text(definition.module);
        const std::string_view name = symbols_.text(definition.name);
        const std::string_view qualname = symbols_.text(definition.qualname);
        if (!module_members.empty() && module_level(qualname, module, name, definition.kind)) {
            const auto found = module_members.find(symbols_.key(definition.module));
            if (found != module_members.end()) found->second.push_back(index);
        }
        if (definition.kind == DefinitionKind::Method) {
            if (!members_by_name.empty()) {
                const auto found = members_by_name.find(definition_keys_[i].name);
                if (found != members_by_name.end()) found->second.push_back(index);
            }
            if (classes) {
                const Symbol owner = key_of_text(owner_of(qualname, module, name));
                if (owner != NO_SYMBOL) methods_by_owner[owner].push_back(index);
                if (members_by_name.count(definition_keys_[i].name) != 0) owner_of_method.emplace(index, owner);
            }
        }
        if (prefixes && (definition.kind == DefinitionKind::Method || definition.kind == DefinitionKind::Function)) {
            callables.emplace_back(name, index);
        }
    }
    std::sort(callables.begin(), callables.end());

    // Classes by name: the names of each one's bases, and of the classes based on it.
    std::unordered_map<Symbol, std::vector<Symbol>> bases_of;
    std::unordered_map<Symbol, std::vector<Symbol>> derived_of;
    if (classes) {
        for (const ClassBase& base : class_bases_) {
            const Symbol name = definition_keys_[base.definition].name;
            bases_of[name].push_back(base.base);
            derived_of[base.base].push_back(name);
        }
    }
    // `start` and every class reached from it through `links`, by name.
    const auto reach = [](Symbol start, const std::unordered_map<Symbol, std::vector<Symbol>>& links) {
        std::vector<Symbol> reached{start};
        std::unordered_set<Symbol> seen{start};
        for (std::size_t k = 0; k < reached.size(); ++k) {
            const auto found = links.find(reached[k]);
            if (found == links.end()) continue;
            for (const Symbol next : found->second) {
                if (seen.insert(next).second) reached.push_back(next);
            }
        }
        return reached;
    };

    // A class's lineage, by name, computed once per class that strings are written in.
    std::unordered_map<Symbol, std::vector<Symbol>> lineages;
    const auto lineage_of = [&](Symbol owner) -> const std::vector<Symbol>& {
        auto found = lineages.find(owner);
        if (found == lineages.end()) found = lineages.emplace(owner, reach(owner, bases_of)).first;
        return found->second;
    };
    const auto edge = [&](Symbol scope, std::uint32_t definition) {
        edges.emplace_back(scope, definition_keys_[definition].qualname);
    };
    for (std::size_t u = 0; u < string_uses_.size(); ++u) {
        const StringUse& use = string_uses_[u];
        const Symbol scope = use.scope;
        switch (use.kind) {
            case StringUseKind::Path: {
                if (use_keys[u][0] == NO_SYMBOL && use_keys[u][1] == NO_SYMBOL) break;
                const auto candidates = path_candidates(use.text);
                for (std::size_t c = 0; c < 2; ++c) {
                    const Symbol key = use_keys[u][c];
                    if (key == NO_SYMBOL) continue;
                    const std::string& candidate = candidates[c];
                    // The qualified name of a definition: `pkg.mod.func`, `pkg.mod:Class.method`,
                    // and the class a named method is reached through.
                    edges.emplace_back(scope, key);
                    for (std::size_t dot = candidate.rfind('.'); dot != std::string::npos && dot > 0;
                         dot = candidate.rfind('.', dot - 1)) {
                        const Symbol outer = key_of_text(std::string_view(candidate).substr(0, dot));
                        if (outer != NO_SYMBOL) edges.emplace_back(scope, outer);
                    }
                    if (const auto found = module_members.find(key); found != module_members.end()) {
                        for (const std::uint32_t definition : found->second) edge(scope, definition);
                    }
                }
                break;
            }
            case StringUseKind::ModuleMembers:
                if (const auto found = module_members.find(use_keys[u][0]); found != module_members.end()) {
                    for (const std::uint32_t definition : found->second) edge(scope, definition);
                }
                break;
            case StringUseKind::ClassMember: {
                const Symbol owner = use_keys[u][1];
                if (use_keys[u][0] == NO_SYMBOL || owner == NO_SYMBOL) break;
                const auto found = members_by_name.find(use_keys[u][0]);
                if (found == members_by_name.end()) break;
                const std::vector<Symbol>& lineage = lineage_of(owner);
                for (const std::uint32_t method : found->second) {
                    const Symbol method_owner = owner_of_method.at(method);
                    if (std::find(lineage.begin(), lineage.end(), method_owner) != lineage.end()) edge(scope, method);
                }
                break;
            }
            case StringUseKind::SelfMembers: {
                const Symbol owner = use_keys[u][1];
                if (owner == NO_SYMBOL) break;
                for (const Symbol cls : reach(owner, derived_of)) {
                    const auto found = methods_by_owner.find(cls);
                    if (found == methods_by_owner.end()) continue;
                    for (const std::uint32_t method : found->second) edge(scope, method);
                }
                break;
            }
            case StringUseKind::Prefix: {
                auto it = std::lower_bound(callables.begin(), callables.end(),
                                           std::pair<std::string_view, std::uint32_t>(use.text, 0));
                for (; it != callables.end() && it->first.starts_with(use.text); ++it) edge(scope, it->second);
                break;
            }
        }
    }
    return edges;
}

}  // namespace vestigo
