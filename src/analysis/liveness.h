#pragma once
// Cross-file liveness. Liveness is global and by name: a definition is alive when an
// entry-point rule protects it, when its module's __all__ exports it, or when live code
// anywhere mentions its bare name. A reference made inside a function or class counts only
// once that function or class (by qualified name) is alive, so code reachable only from
// dead code is dead too. Everything else becomes a Finding.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/records.h"
#include "analysis/symbol_table.h"
#include "base/adaptive_mutex.h"
#include "base/chunked_array.h"
#include "config/project_metadata.h"
#include "config/project_files.h"
#include "config/settings.h"
#include "config/suppression.h"
#include "finding/finding.h"

namespace vestigo {

class LiveSet;

class Workspace;

class LiveReasons;

/// What made one qualified name alive, as the walk first met it.
struct LiveReason {
    enum class Kind : std::uint8_t {
        None,          // not alive
        EntryPoint,    // an entry-point rule, a keep comment, an entry module, or a class around one
        KeptByFilter,  // left out of the report by a setting or comment, so it stays and counts
        TestCase,      // a test case class or a test the runner collects
        Registered,    // under a decorator that registers what it decorates
        String,        // named by a string at module level or by a packaging entry point
        Convention,    // a framework convention or the test-data rule
        Export,        // listed in its module's __all__
        Mention,       // its name is mentioned by live code (`run`)
        StringMention, // named by a string inside live code (`scope`)
    };
    Kind kind = Kind::None;
    /// Mention: the name's key.
    Symbol name = NO_SYMBOL;
    /// Mention: the index of the use run that mentions it; StringMention: the scope's key.
    std::uint32_t from = NO_SYMBOL;
};

/// A module's references reduced to what liveness reads of them: the distinct pairs of
/// (scope key or NO_SYMBOL, name key), as symbols of the table they were collected into,
/// grouped by scope in key order (NO_SYMBOL last), each group's names in the order they
/// are first mentioned. Safe to run on several threads at once.
std::vector<std::pair<Symbol, Symbol>> distinct_uses(const ModuleSummary& summary, const SymbolTable& symbols);

LiveSet compute_live_set(const Workspace& workspace, const Settings& settings,
                         std::span<const std::uint32_t> kept_in_code = {}, LiveReasons* reasons = nullptr);

/// The run-wide facts, gathered one module at a time in discovery order.
class Workspace {
public:
    Workspace() = default;
    /// Entry-point rules are then judged under `settings` (which must outlive this) as
    /// each module is prepared, on whichever thread prepares it, and compute_live_set
    /// called with the same settings reads those verdicts instead of judging again.
    /// The run-wide table starts with room for 262,144 texts: growing its index and arrays
    /// step by step from a few hundred faulted in and copied them over and over (a
    /// standard library holds about 145,000). A one-file run pays about 1 ms and 10 MB.
    explicit Workspace(const Settings& settings) : entry_settings_(&settings) { symbols_.reserve(std::size_t{1} << 18); }

    /// The table every ModuleSummary added here was collected into.
    SymbolTable& symbols() { return symbols_; }
    const SymbolTable& symbols() const { return symbols_; }

    /// Appends the module's definitions in order, keeps its references as the distinct
    /// (scope, name) pairs they make (all that liveness reads of them), and sets its
    /// exports, replacing those of an earlier module with the same name. The references'
    /// symbols belong to `symbols`: this workspace's own table, or one the module was
    /// collected into on its own (on a worker thread), whose texts are then taken over.
    void add_module(ModuleSummary summary, const SymbolTable& symbols);

    /// What the workspace keeps of one definition: its texts as symbols of the workspace's
    /// table and its decorators by index, a fifth of a Definition's size and no heap
    /// block of its own.
    struct StoredDefinition {
        Symbol name = NO_SYMBOL;
        Symbol qualname = NO_SYMBOL;
        Symbol module = NO_SYMBOL;
        Symbol rel_path = NO_SYMBOL;
        std::uint32_t decorators = NO_DECORATORS;  // index into the decorator lists
        std::uint32_t span_start = 0;
        std::uint32_t span_end = 0;
        Range range;
        DefinitionKind kind = DefinitionKind::Function;
        // Flags in one byte, so that the count beside them keeps the record at 48 bytes.
        bool is_private : 1 = false;
        bool decorated : 1 = false;
        bool entry_point : 1 = false;  // judged when the workspace has entry settings
        bool kept : 1 = false;         // a keep or used comment makes it an entry point
        std::uint8_t decorator_verdict : 2 = 0;  // DecoratorVerdict bits of a function
        std::uint16_t statement_targets = 1;
    };
    static_assert(sizeof(StoredDefinition) == 48);
    static constexpr std::uint32_t NO_DECORATORS = 0xFFFFFFFFu;

    /// The NFKC keys of a definition's name and qualified name, which liveness compares.
    /// They are looked up while the module's texts are taken into the table and kept
    /// apart from the records, so the run-wide passes read a compact array instead of
    /// following each record's symbols into the table.
    struct DefinitionKeys {
        Symbol name = NO_SYMBOL;
        Symbol qualname = NO_SYMBOL;
    };

    /// The names that one scope of one module refers to: use_names[begin, end). The scope
    /// is a qualified-name key, or NO_SYMBOL for references made at module level.
    struct UseRun {
        Symbol scope = NO_SYMBOL;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };

    /// A base of a class, by name: the class's definition index and the base name's key.
    struct ClassBase {
        std::uint32_t definition = 0;
        Symbol base = NO_SYMBOL;
    };

    /// A module's facts with every text already taken into this workspace's table.
    struct PreparedModule {
        Symbol module = NO_SYMBOL;
        std::vector<StoredDefinition> definitions;  // decorator indices into `decorators`
        std::vector<DefinitionKeys> keys;           // one per definition
        std::vector<std::vector<std::string>> decorators;
        std::vector<std::vector<std::string>> decorator_paths;  // beside `decorators`
        std::vector<StringUse> string_uses;  // scopes as keys of this workspace's table
        std::vector<Symbol> use_names;  // the names referred to, grouped by scope
        std::vector<UseRun> use_runs;   // into use_names
        std::vector<Symbol> exports;
        std::vector<ClassBase> bases;  // definition indices within the module
        std::vector<std::string> imports;  // the modules the file imports, dotted
        Symbol rel_path = NO_SYMBOL;  // the file, when origins are kept
    };

    /// The first half of add_module, safe to call from several threads at once: takes the
    /// module's texts into this workspace's table. `uses` are the references reduced by
    /// distinct_uses() in `symbols`, a table of the module's own; `summary.references` is
    /// not read. Which symbol a text gets then depends on the order the threads come in,
    /// but nothing the analysis reports depends on symbol values.
    PreparedModule prepare_module(ModuleSummary summary, const std::vector<std::pair<Symbol, Symbol>>& uses,
                                  const SymbolTable& symbols);

    /// The second half: appends a prepared module. Call in discovery order from one thread.
    /// Only the decorator lists are taken out of `module`; the rest is copied and its lists
    /// stay with the caller, who can have them freed on the thread that made them.
    void add_prepared(PreparedModule&& module);

    std::size_t definition_count() const { return definitions_.size(); }

    /// Objects and modules named from outside the tree by "module:object" or "module"
    /// texts (packaging entry points): alive from the start, like a dotted path written at
    /// module level.
    void add_entry_paths(const std::vector<std::string>& paths);

    /// Names that files outside the Python code use (templates): references made at module
    /// level, which count from the start.
    void add_outside_names(const std::vector<std::string>& names);

    /// Whether some module imports one of `names` (top-level module names) or the project's
    /// dependencies name one (normalised distribution names).
    bool uses_any(std::span<const std::string_view> names) const;
    /// Members that stay alive once their class is: (class, member) qualified-name keys,
    /// such as the methods a base class from outside the tree calls.
    void add_member_edges(std::vector<std::pair<Symbol, Symbol>> edges);

    /// How the project's test runner names the tests it collects (its defaults otherwise).
    void set_test_naming(TestNaming naming) { test_naming_ = std::move(naming); }
    /// What the project's packaging and test-runner files say (its dependencies, the test
    /// file names its runner collects), which decides with the imports which framework
    /// conventions apply. A workspace without them judges by the imports alone.
    void set_project_facts(ProjectFacts facts);

    /// Definition `index` (in the order modules were added) as views into this workspace,
    /// valid while it lives and takes no more modules.
    DefinitionView definition(std::size_t index) const;

    /// Frees the references and exports, which only compute_live_set reads, and the symbol
    /// table's lookup index, so that the findings are built in the room they held.
    void release_references();

    /// The NFKC key of definition `index`'s qualified name, as LiveSet::contains_key reads it.
    Symbol qualname_key(std::size_t index) const { return definition_keys_[index].qualname; }
    /// The NFKC key of definition `index`'s bare name.
    Symbol name_key(std::size_t index) const { return definition_keys_[index].name; }
    /// Whether definition `index` carries a keep or used comment.
    bool is_kept(std::size_t index) const { return definitions_[index].kept; }

    /// Keeps, for explaining the live set afterwards, which file each run of references
    /// came from and the packaging entry paths. Call before any module is added; a run
    /// that only reports has no use for them.
    void keep_use_origins() { keep_origins_ = true; }
    /// The runs of names referred to, as kept until release_references().
    std::span<const UseRun> use_runs() const { return {use_runs_.data(), use_runs_.size()}; }
    std::span<const Symbol> use_names(const UseRun& run) const { return {use_names_.data() + run.begin, run.end - run.begin}; }
    /// The relative path (a symbol) of the file that made run `run`; NO_SYMBOL unless
    /// keep_use_origins() was called.
    Symbol run_file(std::uint32_t run) const;
    /// Adds the names a module excluded from the analysis refers to (test code in
    /// production mode) to those that explain "used only from tests".
    void add_test_mentions(const PreparedModule& module);
    /// Whether a module added with add_test_mentions() refers to the name with key `name`.
    bool test_mentions(Symbol name) const { return test_mentions_.contains(name); }
    /// The texts given to add_entry_paths(), when origins are kept.
    const std::vector<std::string>& entry_paths() const { return entry_paths_; }

private:
    template <bool Record>
    friend LiveSet walk_live_set(const Workspace&, const Settings&, std::span<const std::uint32_t>, LiveReasons*);

    /// Calls `mark` with the qualified-name key of every class taken for a test case.
    template <class Mark>
    void mark_test_cases(Mark mark) const;
    template <class Mark>
    void mark_test_methods(std::uint32_t case_class, Mark mark) const;

    /// Definitions under a decorator that may register them (EP013), and the classes
    /// around them, by index.
    std::vector<std::uint32_t> registered_definitions() const;

    /// The names strings spell, as (scope key or NO_SYMBOL, qualified-name key) references.
    std::vector<std::pair<Symbol, Symbol>> string_edges() const;

    /// Functions, classes and methods the test runner collects by their names, by index.
    std::vector<std::uint32_t> collected_tests() const;

    /// Calls `mark` with the qualified-name key of every definition that a framework
    /// convention in use, or the test-data rule, keeps alive, and of the classes around
    /// it; appends the names of the frameworks whose conventions apply to `in_use`.
    template <class Mark>
    void mark_conventions(const Settings& settings, Mark mark, std::vector<std::string>& in_use) const;

    /// Whether some analysed module imports `module`, by its full dotted name or by a
    /// tail of it (a test folder on the path imports its files by their bare names).
    bool is_imported(std::string_view module) const;

    const Settings* entry_settings_ = nullptr;
    AdaptiveMutex symbols_mutex_;  // guards symbols_ while modules are prepared
    SymbolTable symbols_;
    // In huge-page blocks: growing it never moves what it holds, so a large run does not
    // pay for copying and faulting in ever larger arrays.
    ChunkedArray<StoredDefinition> definitions_;
    std::deque<std::vector<std::string>> decorators_;
    std::deque<std::vector<std::string>> decorator_paths_;  // beside decorators_
    std::vector<StringUse> string_uses_;  // scopes as keys
    std::vector<std::pair<Symbol, Symbol>> member_edges_;  // (class key, member key)
    TestNaming test_naming_;
    std::vector<DefinitionKeys, LargePageAllocator<DefinitionKeys>> definition_keys_;  // by definition
    std::vector<Symbol> entry_keys_;  // qualname keys of the definitions judged entry points
    // The references as runs of names per scope: liveness unlocks a scope's names together,
    // so the scope is stored once per run rather than once per name, and grouping the runs
    // by scope at the end touches a few per module instead of every reference. The names
    // are copied into one array: the module's own list is then freed on the worker that
    // made it, which reuses the room for its next files.
    std::vector<Symbol, LargePageAllocator<Symbol>> use_names_;
    std::vector<UseRun, LargePageAllocator<UseRun>> use_runs_;
    // Each module's export keys, in the order modules were added; where two modules share a
    // name, the later one's list holds. One flat list instead of a map of lists: a run of
    // 50,000 modules spent longer building and freeing the map than reading it.
    struct ExportList {
        Symbol module = NO_SYMBOL;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    std::vector<ExportList> export_lists_;
    std::vector<Symbol> export_names_;
    std::vector<ClassBase> class_bases_;  // in the order the classes were added
    std::unordered_set<std::string> imported_modules_;  // every dotted name imported
    std::unordered_set<std::string> imported_tops_;     // their first components
    std::unordered_set<std::string> dependencies_;
    std::vector<std::string> test_file_patterns_;
    // Only when origins are kept: the first run of each module with its file, in order.
    bool keep_origins_ = false;
    std::vector<std::pair<std::uint32_t, Symbol>> module_runs_;
    std::unordered_set<Symbol> test_mentions_;
    std::vector<std::string> entry_paths_;
};

/// The qualified names that are alive after one run.
class LiveSet {
public:
    /// Whether `qualname` (as written, or any spelling with the same NFKC form) is alive.
    bool contains(std::string_view qualname) const;

    /// Whether the qualified name with NFKC key `key` (a symbol of the workspace) is alive.
    bool contains_key(Symbol key) const { return key < live_.size() && live_[key]; }

    /// The frameworks whose conventions applied ("django", "pytest"), in catalogue order,
    /// each once.
    const std::vector<std::string>& conventions_in_use() const { return conventions_; }

private:
    template <bool Record>
    friend LiveSet walk_live_set(const Workspace&, const Settings&, std::span<const std::uint32_t>, LiveReasons*);
    const SymbolTable* symbols_ = nullptr;
    std::vector<bool> live_;  // by key symbol
    std::vector<std::string> conventions_;
};

/// Why each qualified name of a run is alive, indexed by its key: filled by
/// compute_live_set when given one. The reasons lead back to the roots, since a scope is
/// alive before anything it mentions is.
class LiveReasons {
public:
    const LiveReason& of(Symbol qualname_key) const {
        static const LiveReason none;
        return qualname_key < reasons_.size() ? reasons_[qualname_key] : none;
    }

private:
    template <bool Record>
    friend LiveSet walk_live_set(const Workspace&, const Settings&, std::span<const std::uint32_t>, LiveReasons*);
    std::vector<LiveReason> reasons_;
};

/// Seeds the live set with entry points, __all__ exports (unless EP003 is ignored) and the
/// definitions `kept_in_code` (indices of definitions that stay in the source whatever
/// liveness says, such as those the report's filters leave out), then adds, until nothing
/// changes, every definition named by a reference whose scope is absent or alive. Each
/// reference is looked at once and each name's definitions once, so the cost is linear in
/// the references and definitions. With `reasons`, also records what made each name alive;
/// the walk without it is compiled apart and does no such work.
LiveSet compute_live_set(const Workspace& workspace, const Settings& settings,
                         std::span<const std::uint32_t> kept_in_code, LiveReasons* reasons);

/// Per-file facts the finding stage looks up by relative path.
struct FileTables {
    /// The analysed texts, kept for line-level suppression comments.
    std::unordered_map<std::string, std::unique_ptr<const std::string>> source_by_path;
    std::unordered_map<std::string, std::optional<CodeSet>> suppression_by_path;
    std::map<std::string, std::string> content_hashes;
};

/// "DC001" function, "DC002" class, "DC003" method, "DC004" variable.
std::string_view dead_code(DefinitionKind kind);

/// Turns dead definitions into findings. Caches what it looked up for the file it last
/// saw, so walk definitions file by file.
class FindingEvaluator {
public:
    FindingEvaluator(const LiveSet& live, const FileTables& tables, const Settings& settings,
                     std::uint8_t min_confidence);

    /// Nothing when the definition is alive, matches `ignore_names`, is public under
    /// `keep_public`, has its code ignored or suppressed (file or line), or falls below
    /// the minimum confidence (90 private, 70 otherwise); else its finding.
    std::optional<Finding> evaluate_definition(const DefinitionView& definition);

    /// The two halves of evaluate_definition: the confidence of a finding, or nothing when
    /// there is none (`known_dead`: the caller has already found the definition not alive);
    /// then the finding itself.
    std::optional<std::uint8_t> dead_confidence(const DefinitionView& definition, bool known_dead = false);
    Finding make_finding(const DefinitionView& definition, std::uint8_t confidence);

    const LiveSet& live() const { return live_; }

private:
    void enter_file(std::string_view rel_path);

    const LiveSet& live_;
    const FileTables& tables_;
    const Settings& settings_;
    std::uint8_t min_confidence_;
    // The file last seen and what the tables hold for it.
    std::optional<SharedText> path_;  // shared by the file's findings
    const CodeSet* file_codes_ = nullptr;
    const std::string* source_ = nullptr;
    SharedText content_hash_;  // shared by the file's findings
    std::optional<SourceLines> lines_;  // of source_, split on first use
};

/// The findings of every definition of `workspace`, in the order they were added. Long
/// lists are built on up to `threads` threads (0: one per logical processor).
std::vector<Finding> evaluate_definitions(const Workspace& workspace, FindingEvaluator& evaluator,
                                          unsigned threads = 1);

}  // namespace vestigo
