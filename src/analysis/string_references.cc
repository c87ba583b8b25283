// The names that strings spell, resolved against the whole workspace: each StringUse
// becomes references from its scope to the qualified names of the definitions it names.

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "analysis/liveness.h"

namespace vestigo {
namespace {

// A definition made at module level of its module: function, class or variable whose
// qualified name is the module's and its own.
bool module_level(std::string_view qualname, std::string_view module, std::string_view name, DefinitionKind kind) {
    return kind != DefinitionKind::Method && qualname.size() == module.size() + name.size() + 1;
}

// A method under its class, both by name key: sorted, the methods of one class and of one
// (class, name) pair are each one run, found by binary search.
struct OwnedMethod {
    Symbol owner = NO_SYMBOL;
    Symbol name = NO_SYMBOL;
    std::uint32_t definition = 0;
    auto operator<=>(const OwnedMethod&) const = default;
};

// The prefixes that lookups spell, with the scopes that spell each, bucketed by first byte
// so that a definition's name is compared only with the prefixes it might start with.
class PrefixIndex {
public:
    void add(std::string_view prefix, Symbol scope) {
        auto& bucket = buckets_[static_cast<unsigned char>(prefix.front())];
        for (Entry& entry : bucket) {
            if (entry.prefix == prefix) {
                entry.scopes.push_back(scope);
                return;
            }
        }
        bucket.push_back({prefix, {scope}});
    }
    bool empty() const { return entry_count_ == 0; }
    void seal() {
        entry_count_ = 0;
        for (auto& bucket : buckets_) {
            entry_count_ += bucket.size();
            for (Entry& entry : bucket) {
                std::sort(entry.scopes.begin(), entry.scopes.end());
                entry.scopes.erase(std::unique(entry.scopes.begin(), entry.scopes.end()), entry.scopes.end());
            }
        }
    }
    /// Calls `found(scope)` for each scope whose prefix `name` starts with.
    template <typename Found>
    void match(std::string_view name, Found found) const {
        if (name.empty()) return;
        for (const Entry& entry : buckets_[static_cast<unsigned char>(name.front())]) {
            if (!name.starts_with(entry.prefix)) continue;
            for (const Symbol scope : entry.scopes) found(scope);
        }
    }

private:
    struct Entry {
        std::string_view prefix;
        std::vector<Symbol> scopes;
    };
    std::array<std::vector<Entry>, 256> buckets_;
    std::size_t entry_count_ = 0;
};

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
    PrefixIndex prefixes;
    bool classes = false;
    const auto path_candidates = [](std::string_view text) {
        std::string dotted(text);
        std::replace(dotted.begin(), dotted.end(), ':', '.');
        // A src-layout tree names its package "src.pkg"; the package itself calls it "pkg".
        return std::array<std::string, 2>{dotted, "src." + dotted};
    };
    // Each use's texts are looked up once: [0] the text or first path candidate, [1] the
    // owner or second path candidate. The uses of one class come together, so its name is
    // looked up once for the run of them.
    std::vector<std::array<Symbol, 2>> use_keys(string_uses_.size(), {NO_SYMBOL, NO_SYMBOL});
    std::string_view last_owner;
    Symbol last_owner_key = NO_SYMBOL;
    const auto owner_key = [&](std::string_view owner) {
        if (owner != last_owner || last_owner.empty()) {
            last_owner = owner;
            last_owner_key = key_of_text(owner);
        }
        return last_owner_key;
    };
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
                found[1] = owner_key(use.owner);
                if (found[1] != NO_SYMBOL) found[0] = key_of_text(use.text);
                classes = true;
                break;
            case StringUseKind::SelfMembers:
                found[1] = owner_key(use.owner);
                classes = true;
                break;
            case StringUseKind::Prefix:
                if (!use.text.empty()) prefixes.add(use.text, use.scope);
                break;
        }
    }
    prefixes.seal();

    // One pass over the definitions fills the indices. A method's class is the innermost
    // class whose span holds it; definitions come module by module, in source order.
    std::vector<OwnedMethod> methods;
    struct Open {
        std::uint32_t definition;
        std::uint32_t end;
    };
    std::vector<Open> open_classes;
    for (std::size_t i = 0; i < count; ++i) {
        const StoredDefinition& definition = definitions_[i];
        const auto index = static_cast<std::uint32_t>(i);
        if (i == 0 || definition.module != definitions_[i - 1].module) open_classes.clear();
        while (!open_classes.empty() && open_classes.back().end <= definition.span_start) open_classes.pop_back();
        if (!module_members.empty()) {
            const std::string_view module = symbols_.text(definition.module);
            const std::string_view name = symbols_.text(definition.name);
            const std::string_view qualname = symbols_.text(definition.qualname);
            if (module_level(qualname, module, name, definition.kind)) {
                const auto found = module_members.find(symbols_.key(definition.module));
                if (found != module_members.end()) found->second.push_back(index);
            }
        }
        if (definition.kind == DefinitionKind::Method && classes && !open_classes.empty()) {
            methods.push_back({definition_keys_[open_classes.back().definition].name, definition_keys_[i].name, index});
        }
        if (!prefixes.empty() &&
            (definition.kind == DefinitionKind::Method || definition.kind == DefinitionKind::Function)) {
            prefixes.match(symbols_.text(definition.name), [&](Symbol scope) {
                edges.emplace_back(scope, definition_keys_[i].qualname);
            });
        }
        if (definition.kind == DefinitionKind::Class) open_classes.push_back({index, definition.span_end});
    }
    std::sort(methods.begin(), methods.end());
    // Most identifiers written in classes name no method at all; they stop here.
    std::vector<bool> method_names(symbols_.size(), false);
    for (const OwnedMethod& method : methods) method_names[method.name] = true;
    // The methods of `owner`, or of `owner` named `name`.
    const auto methods_of = [&](Symbol owner, std::optional<Symbol> name = std::nullopt) {
        const auto by_owner = [](const OwnedMethod& m) { return std::pair(m.owner, m.name); };
        const auto low = name ? std::pair(owner, *name) : std::pair(owner, Symbol{0});
        const auto high = name ? std::pair(owner, *name) : std::pair(owner, NO_SYMBOL);
        const auto first = std::lower_bound(methods.begin(), methods.end(), low,
                                            [&](const OwnedMethod& m, const auto& key) { return by_owner(m) < key; });
        const auto last = std::upper_bound(first, methods.end(), high,
                                           [&](const auto& key, const OwnedMethod& m) { return key < by_owner(m); });
        return std::span<const OwnedMethod>(first, last);
    };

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
    // The methods of a class and of every class derived from it, gathered once per class.
    std::unordered_map<Symbol, std::vector<std::uint32_t>> below;
    const auto methods_below = [&](Symbol owner) -> const std::vector<std::uint32_t>& {
        auto found = below.find(owner);
        if (found != below.end()) return found->second;
        std::vector<std::uint32_t> gathered;
        for (const Symbol cls : reach(owner, derived_of)) {
            for (const OwnedMethod& method : methods_of(cls)) gathered.push_back(method.definition);
        }
        return below.emplace(owner, std::move(gathered)).first->second;
    };
    std::unordered_set<std::uint64_t> self_lookups;  // (scope, class) pairs already followed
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
                const Symbol name = use_keys[u][0];
                const Symbol owner = use_keys[u][1];
                if (name == NO_SYMBOL || owner == NO_SYMBOL || !method_names[name]) break;
                for (const Symbol cls : lineage_of(owner)) {
                    for (const OwnedMethod& method : methods_of(cls, name)) edge(scope, method.definition);
                }
                break;
            }
            case StringUseKind::SelfMembers: {
                const Symbol owner = use_keys[u][1];
                if (owner == NO_SYMBOL) break;
                // One method often makes several such lookups; its edges are made once.
                if (!self_lookups.insert((std::uint64_t{scope} << 32) | owner).second) break;
                for (const std::uint32_t method : methods_below(owner)) edge(scope, method);
                break;
            }
            case StringUseKind::Prefix: break;  // matched in the pass over the definitions
        }
    }
    return edges;
}

}  // namespace vestigo
