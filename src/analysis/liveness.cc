#include "analysis/liveness.h"

#include <algorithm>
#include <unordered_set>

#include "analysis/entry_rules.h"
#include "analysis/wildcard.h"
#include "base/sha256.h"

namespace vestigo {
namespace {

// Definitions grouped by one symbol (compressed rows): the members of group g are
// items[starts[g] .. starts[g + 1]).
struct Groups {
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> items;

    template <class KeyOf>
    Groups(std::size_t group_count, std::size_t item_count, KeyOf key_of) : starts(group_count + 1, 0) {
        for (std::size_t i = 0; i < item_count; ++i) {
            if (const Symbol g = key_of(i); g != NO_SYMBOL) ++starts[g + 1];
        }
        for (std::size_t g = 0; g < group_count; ++g) starts[g + 1] += starts[g];
        items.resize(starts[group_count]);
        std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
        for (std::size_t i = 0; i < item_count; ++i) {
            if (const Symbol g = key_of(i); g != NO_SYMBOL) items[fill[g]++] = static_cast<std::uint32_t>(i);
        }
    }
};

void append_le32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

void Workspace::add_module(ModuleSummary summary, std::string_view module) {
    const Symbol module_symbol = symbols_.intern(module);
    for (Definition& definition : summary.definitions) {
        name_keys_.push_back(symbols_.key(symbols_.intern(definition.name)));
        qualname_keys_.push_back(symbols_.key(symbols_.intern(definition.qualname)));
        modules_.push_back(symbols_.intern(definition.module));
        definitions_.push_back(std::move(definition));
    }

    // The import target of `from M import N` names the definitions N of module M, and
    // those are among the definitions named N that the reference's name reaches anyway;
    // so a reference comes down to its scope and its name.
    std::vector<std::pair<Symbol, Symbol>> uses;
    uses.reserve(summary.references.size());
    for (const Reference& reference : summary.references) {
        const Symbol scope = reference.scope == NO_SYMBOL ? NO_SYMBOL : symbols_.key(reference.scope);
        uses.emplace_back(scope, symbols_.key(reference.name));
    }
    std::sort(uses.begin(), uses.end());
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    uses_.insert(uses_.end(), uses.begin(), uses.end());

    std::vector<Symbol> exports;
    exports.reserve(summary.exports.size());
    for (const std::string& name : summary.exports) exports.push_back(symbols_.key(symbols_.intern(name)));
    exports_by_module_[module_symbol] = std::move(exports);
}

bool LiveSet::contains(std::string_view qualname) const {
    if (symbols_ == nullptr) return false;
    const std::optional<Symbol> symbol = symbols_->find(qualname);
    if (!symbol) return false;
    const Symbol key = symbols_->key(*symbol);
    return key < live_.size() && live_[key];
}

LiveSet compute_live_set(const Workspace& workspace, const Settings& settings) {
    const std::size_t symbol_count = workspace.symbols_.size();
    const std::size_t definition_count = workspace.definitions_.size();
    LiveSet result;
    result.symbols_ = &workspace.symbols_;
    result.live_.assign(symbol_count, false);
    std::vector<bool>& live = result.live_;
    std::vector<Symbol> newly_live;

    auto mark_live = [&](Symbol qualname) {
        if (!live[qualname]) {
            live[qualname] = true;
            newly_live.push_back(qualname);
        }
    };

    for (std::size_t i = 0; i < definition_count; ++i) {
        if (entry_point_code(workspace.definitions_[i], settings)) mark_live(workspace.qualname_keys_[i]);
    }

    if (!code_is_ignored(settings, "EP003")) {
        std::unordered_set<std::uint64_t> exported;
        for (const auto& [module, names] : workspace.exports_by_module_) {
            for (Symbol name : names) exported.insert((std::uint64_t{module} << 32) | name);
        }
        if (!exported.empty()) {
            for (std::size_t i = 0; i < definition_count; ++i) {
                const std::uint64_t pair = (std::uint64_t{workspace.modules_[i]} << 32) | workspace.name_keys_[i];
                if (exported.count(pair)) mark_live(workspace.qualname_keys_[i]);
            }
        }
    }

    const Groups by_name(symbol_count, definition_count, [&](std::size_t i) { return workspace.name_keys_[i]; });
    const auto& uses = workspace.uses_;
    const Groups by_scope(symbol_count, uses.size(), [&](std::size_t i) { return uses[i].first; });

    // A name's definitions become alive together the first time a counting reference
    // mentions it; later mentions add nothing.
    std::vector<bool> mentioned(symbol_count, false);
    auto mention = [&](Symbol name) {
        if (mentioned[name]) return;
        mentioned[name] = true;
        for (std::uint32_t k = by_name.starts[name]; k < by_name.starts[name + 1]; ++k) {
            mark_live(workspace.qualname_keys_[by_name.items[k]]);
        }
    };

    for (const auto& [scope, name] : uses) {
        if (scope == NO_SYMBOL) mention(name);
    }
    // Each scope's references are unlocked once, when the scope becomes alive.
    while (!newly_live.empty()) {
        const Symbol scope = newly_live.back();
        newly_live.pop_back();
        for (std::uint32_t k = by_scope.starts[scope]; k < by_scope.starts[scope + 1]; ++k) {
            mention(uses[by_scope.items[k]].second);
        }
    }
    return result;
}

std::string finding_id(std::string_view path, DefinitionKind kind, std::string_view qualname,
                       std::uint32_t span_start, std::uint32_t span_end) {
    std::string bytes;
    bytes.reserve(path.size() + qualname.size() + 20);
    bytes.append(path);
    bytes.push_back('\0');
    bytes.append(kind_word(kind));
    bytes.push_back('\0');
    bytes.append(qualname);
    bytes.push_back('\0');
    append_le32(bytes, span_start);
    append_le32(bytes, span_end);
    // The first 16 digest bytes as hex are the first 32 digits of the full hex digest.
    return sha256_hex(bytes).substr(0, 32);
}

std::string_view dead_code(DefinitionKind kind) {
    switch (kind) {
        case DefinitionKind::Function: return "DC001";
        case DefinitionKind::Class: return "DC002";
        case DefinitionKind::Variable: return "DC004";
        case DefinitionKind::Method: return "DC003";
    }
    return "DC001";
}

FindingEvaluator::FindingEvaluator(const LiveSet& live, const FileTables& tables, const Settings& settings,
                                   std::uint8_t min_confidence)
    : live_(live), tables_(tables), settings_(settings), min_confidence_(min_confidence) {}

bool FindingEvaluator::line_suppressed(const Definition& definition, std::string_view code) {
    const auto source = tables_.source_by_path.find(definition.rel_path);
    if (source == tables_.source_by_path.end()) return false;
    if (!lines_ || lines_path_ != definition.rel_path) {
        lines_.emplace(*source->second);
        lines_path_ = definition.rel_path;
    }
    return is_line_suppressed(*lines_, definition.range.start.line, code);
}

std::optional<Finding> FindingEvaluator::evaluate_definition(const Definition& definition) {
    if (live_.contains(definition.qualname)) return std::nullopt;
    for (const std::string& pattern : settings_.ignore_names) {
        if (wildcard_match(pattern, definition.name)) return std::nullopt;
    }
    if (settings_.keep_public && !definition.is_private) return std::nullopt;
    const std::string_view code = dead_code(definition.kind);
    if (code_is_ignored(settings_, code)) return std::nullopt;
    if (const auto file = tables_.suppression_by_path.find(definition.rel_path);
        file != tables_.suppression_by_path.end() && file->second && file->second->covers(code)) {
        return std::nullopt;
    }
    if (line_suppressed(definition, code)) return std::nullopt;
    const std::uint8_t confidence = definition.is_private ? 90 : 70;
    if (confidence < min_confidence_) return std::nullopt;

    Finding finding;
    finding.id = finding_id(definition.rel_path, definition.kind, definition.qualname, definition.span_start,
                            definition.span_end);
    finding.kind = definition.kind;
    finding.name = definition.name;
    finding.qualname = definition.qualname;
    finding.path = definition.rel_path;
    finding.range = definition.range;
    finding.span_start = definition.span_start;
    finding.span_end = definition.span_end;
    finding.code = std::string(code);
    std::string word(kind_word(definition.kind));
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    finding.message = word + " '" + definition.name + "' is never referenced in the workspace";
    finding.confidence = confidence;
    if (const auto hash = tables_.content_hashes.find(definition.rel_path); hash != tables_.content_hashes.end()) {
        finding.content_hash = hash->second;
    }
    finding.fixable = true;
    return finding;
}

}  // namespace vestigo
