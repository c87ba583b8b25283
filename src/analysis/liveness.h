#pragma once
// Cross-file liveness. Liveness is global and by name: a definition is alive when an
// entry-point rule protects it, when its module's __all__ exports it, or when live code
// anywhere mentions its bare name. A reference made inside a function or class counts only
// once that function or class (by qualified name) is alive, so code reachable only from
// dead code is dead too. Everything else becomes a Finding.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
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

/// The run's definitions in discovery order, kept as the blocks the modules brought, so
/// that adding a module moves no definition: on tens of thousands of files, regrowing one
/// flat array of them cost more in fresh pages than the rest of the merge.
class DefinitionList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Definition;
        using difference_type = std::ptrdiff_t;
        using pointer = const Definition*;
        using reference = const Definition&;

        const_iterator() = default;
        const_iterator(const std::vector<std::vector<Definition>>* blocks, std::size_t block)
            : blocks_(blocks), block_(block) {
            skip_empty();
        }
        reference operator*() const { return (*blocks_)[block_][item_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            ++item_;
            skip_empty();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.block_ == b.block_ && a.item_ == b.item_;
        }

    private:
        void skip_empty() {
            while (block_ < blocks_->size() && item_ == (*blocks_)[block_].size()) {
                ++block_;
                item_ = 0;
            }
        }
        const std::vector<std::vector<Definition>>* blocks_ = nullptr;
        std::size_t block_ = 0;
        std::size_t item_ = 0;
    };

    const_iterator begin() const { return const_iterator(&blocks_, 0); }
    const_iterator end() const { return const_iterator(&blocks_, blocks_.size()); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void append(std::vector<Definition> block) {
        size_ += block.size();
        if (!block.empty()) blocks_.push_back(std::move(block));
    }

private:
    std::vector<std::vector<Definition>> blocks_;
    std::size_t size_ = 0;
};
class Workspace;

/// A module's references reduced to what liveness reads of them: the distinct pairs of
/// (scope key or NO_SYMBOL, name key), sorted, as symbols of the table they were
/// collected into. Pure, so it may run on any thread.
std::vector<std::pair<Symbol, Symbol>> distinct_uses(const ModuleSummary& summary, const SymbolTable& symbols);

LiveSet compute_live_set(const Workspace& workspace, const Settings& settings);

/// The run-wide facts, gathered one module at a time in discovery order.
class Workspace {
public:
    /// The table every ModuleSummary added here was collected into.
    SymbolTable& symbols() { return symbols_; }
    const SymbolTable& symbols() const { return symbols_; }

    /// Appends the module's definitions in order, keeps its references as the distinct
    /// (scope, name) pairs they make (all that liveness reads of them), and sets its
    /// exports, replacing those of an earlier module with the same name. The references'
    /// symbols belong to `symbols`: this workspace's own table, or one the module was
    /// collected into on its own (on a worker thread), whose texts are then taken over.
    void add_module(ModuleSummary summary, const SymbolTable& symbols, std::string_view module);

    /// A module's facts with every text already taken into this workspace's table.
    struct PreparedModule {
        Symbol module = NO_SYMBOL;
        std::vector<Definition> definitions;
        std::vector<Symbol> name_keys, qualname_keys, modules;  // per definition
        std::vector<std::pair<Symbol, Symbol>> uses;
        std::vector<Symbol> exports;
    };

    /// The first half of add_module, safe to call from several threads at once: takes the
    /// module's texts into this workspace's table. `uses` are the references reduced by
    /// distinct_uses() in `symbols`, a table of the module's own; `summary.references` is
    /// not read. Which symbol a text gets then depends on the order the threads come in,
    /// but nothing the analysis reports depends on symbol values.
    PreparedModule prepare_module(ModuleSummary summary, const std::vector<std::pair<Symbol, Symbol>>& uses,
                                  const SymbolTable& symbols, std::string_view module);

    /// The second half: appends a prepared module. Call in discovery order from one thread.
    void add_prepared(PreparedModule module);

    const DefinitionList& definitions() const { return definitions_; }

private:
    friend LiveSet compute_live_set(const Workspace&, const Settings&);

    std::mutex symbols_mutex_;  // guards symbols_ while modules are prepared
    SymbolTable symbols_;
    DefinitionList definitions_;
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
