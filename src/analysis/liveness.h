#pragma once
// Cross-file liveness. Liveness is global and by name: a definition is alive when an
// entry-point rule protects it, when its module's __all__ exports it, or when live code
// anywhere mentions its bare name. A reference made inside a function or class counts only
// once that function or class (by qualified name) is alive, so code reachable only from
// dead code is dead too. Everything else becomes a Finding.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/records.h"
#include "analysis/symbol_table.h"
#include "config/settings.h"
#include "config/suppression.h"
#include "report/finding.h"

namespace vestigo {

class LiveSet;
class Workspace;
LiveSet compute_live_set(const Workspace& workspace, const Settings& settings);

/// The run-wide facts, gathered one module at a time in discovery order.
class Workspace {
public:
    /// The table every ModuleSummary added here was collected into.
    SymbolTable& symbols() { return symbols_; }
    const SymbolTable& symbols() const { return symbols_; }

    /// Appends the module's definitions in order, keeps its references as the distinct
    /// (scope, name) pairs they make (all that liveness reads of them), and sets its
    /// exports, replacing those of an earlier module with the same name.
    void add_module(ModuleSummary summary, std::string_view module);

    const std::vector<Definition>& definitions() const { return definitions_; }

private:
    friend LiveSet compute_live_set(const Workspace&, const Settings&);

    SymbolTable symbols_;
    std::vector<Definition> definitions_;
    std::vector<Symbol> name_keys_;      // per definition
    std::vector<Symbol> qualname_keys_;  // per definition
    std::vector<Symbol> modules_;        // per definition
    std::vector<std::pair<Symbol, Symbol>> uses_;  // (scope or NO_SYMBOL, name), distinct per module
    std::unordered_map<Symbol, std::vector<Symbol>> exports_by_module_;  // module -> export keys
};

/// The qualified names that are alive after one run.
class LiveSet {
public:
    /// Whether `qualname` (as written, or any spelling with the same NFKC form) is alive.
    bool contains(std::string_view qualname) const;

private:
    friend LiveSet compute_live_set(const Workspace&, const Settings&);
    const SymbolTable* symbols_ = nullptr;
    std::vector<bool> live_;  // by key symbol
};

/// Seeds the live set with entry points and __all__ exports (unless EP003 is ignored),
/// then adds, until nothing changes, every definition named by a reference whose scope is
/// absent or alive. Each reference is looked at once and each name's definitions once, so
/// the cost is linear in the references and definitions.
LiveSet compute_live_set(const Workspace& workspace, const Settings& settings);

/// Per-file facts the finding stage looks up by relative path.
struct FileTables {
    /// The analysed texts, kept for line-level suppression comments.
    std::unordered_map<std::string, std::unique_ptr<const std::string>> source_by_path;
    std::unordered_map<std::string, std::optional<CodeSet>> suppression_by_path;
    std::map<std::string, std::string> content_hashes;
};

/// 32 lower-case hex digits: the first half of SHA-256 over the path, the kind word and
/// the qualname (each followed by a zero byte) and the byte span as two 4-byte
/// little-endian numbers. Stable while the file's bytes before and in the span are.
std::string finding_id(std::string_view path, DefinitionKind kind, std::string_view qualname,
                       std::uint32_t span_start, std::uint32_t span_end);

/// "DC001" function, "DC002" class, "DC003" method, "DC004" variable.
std::string_view dead_code(DefinitionKind kind);

/// Turns dead definitions into findings. Holds the line table of the file it last
/// looked at, so walk definitions file by file.
class FindingEvaluator {
public:
    FindingEvaluator(const LiveSet& live, const FileTables& tables, const Settings& settings,
                     std::uint8_t min_confidence);

    /// Nothing when the definition is alive, matches `ignore_names`, is public under
    /// `keep_public`, has its code ignored or suppressed (file or line), or falls below
    /// the minimum confidence (90 private, 70 otherwise); else its finding.
    std::optional<Finding> evaluate_definition(const Definition& definition);

private:
    bool line_suppressed(const Definition& definition, std::string_view code);

    const LiveSet& live_;
    const FileTables& tables_;
    const Settings& settings_;
    std::uint8_t min_confidence_;
    std::string lines_path_;
    std::optional<SourceLines> lines_;
};

}  // namespace vestigo
