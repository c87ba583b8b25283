#include "analysis/liveness.h"

#include <algorithm>
#include <unordered_map>

#include "analysis/conventions.h"
#include "analysis/decorator_rules.h"
#include "analysis/entry_rules.h"
#include "base/allocator_tuning.h"
#include "base/parallel_map.h"
#include "match/wildcard.h"

namespace vestigo {
namespace {

// Items grouped by one symbol (compressed rows): group g holds
// items[starts[g] .. starts[g + 1]), each the value_of() an item whose key_of() is g.
struct Groups {
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> items;

    template <class KeyOf, class ValueOf>
    Groups(std::size_t group_count, std::size_t item_count, KeyOf key_of, ValueOf value_of)
        : starts(group_count + 2, 0) {
        // Counted one place further on, so that placing the items moves each group's start
        // to the next group's: no second array of positions to fill from.
        for (std::size_t i = 0; i < item_count; ++i) {
            if (const Symbol g = key_of(i); g != NO_SYMBOL) ++starts[g + 2];
        }
        for (std::size_t g = 2; g < starts.size(); ++g) starts[g] += starts[g - 1];
        items.resize(starts.back());
        for (std::size_t i = 0; i < item_count; ++i) {
            if (const Symbol g = key_of(i); g != NO_SYMBOL) items[starts[g + 1]++] = value_of(i);
        }
        starts.pop_back();
    }
};

// One bit per symbol, in words the walk below tests and changes without the proxy
// objects of std::vector<bool>.
class SymbolBits {
public:
    explicit SymbolBits(std::size_t count) : words_((count + 63) / 64, 0) {}
    bool test(std::size_t i) const { return (words_[i / 64] >> (i % 64)) & 1u; }
    void set(std::size_t i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
    void clear(std::size_t i) { words_[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }

private:
    std::vector<std::uint64_t> words_;
};

// Into how many slices to split `count` items: one per worker, each of at least
// `min_size` items, and never none.
std::size_t slice_count(std::size_t count, std::size_t min_size, unsigned threads) {
    return std::clamp<std::size_t>(count / min_size, 1, worker_count(threads));
}

}  // namespace

std::vector<std::pair<Symbol, Symbol>> distinct_uses(const ModuleSummary& summary, const SymbolTable& symbols) {
    // The import target of `from M import N` names the definitions N of module M, and
    // those are among the definitions named N that the reference's name reaches anyway;
    // so a reference comes down to its scope and its name.
    //
    // The symbols of one table are dense: one stable counting pass groups the references
    // by scope (with "no scope" ranked last), and a stamp per name keeps the first mention
    // of each name within its group. A comparison sort here cost more than collecting the
    // references; a second counting pass by name cost a tenth of the collection.
    const std::size_t count = summary.references.size();
    const std::size_t buckets = symbols.size() + 1;
    // Reused by every module a thread reduces.
    thread_local std::vector<std::uint32_t> starts;
    thread_local std::vector<std::uint32_t> group_of;  // per kept reference: its scope's bucket
    thread_local std::vector<std::uint32_t> name_of;   // per kept reference: its name's key
    thread_local std::vector<std::uint32_t> order;
    thread_local std::vector<std::uint32_t> last;   // per name key: 1 + the bucket of its last mention
    thread_local std::vector<std::uint32_t> stamp;  // per name key: 1 + the bucket that last took it
    starts.assign(buckets + 1, 0);
    group_of.resize(count);
    name_of.resize(count);
    order.resize(count);
    last.assign(symbols.size(), 0);
    stamp.assign(symbols.size(), 0);
    // Plain pointers: through the thread-local vectors every access reloads their address.
    std::uint32_t* const start = starts.data();
    std::uint32_t* const bucket = group_of.data();
    std::uint32_t* const key = name_of.data();
    std::uint32_t* const place = order.data();
    std::uint32_t* const previous = last.data();
    std::uint32_t* const taken = stamp.data();
    const Reference* const references = summary.references.data();
    const auto no_scope = static_cast<std::uint32_t>(symbols.size());
    // Most references repeat the name mentioned last in the same scope (`self` in a
    // method); they are dropped on the way, and the passes below see the rest. The first
    // mention of each pair is never dropped: a dropped one has an earlier mention of the
    // same name in the same scope.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Symbol scope = references[i].scope;
        const std::uint32_t group = scope == NO_SYMBOL ? no_scope : symbols.key(scope);
        const Symbol name = symbols.key(references[i].name);
        if (previous[name] == group + 1) continue;
        previous[name] = group + 1;
        bucket[kept] = group;
        key[kept] = name;
        ++start[group + 1];
        ++kept;
    }
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    for (std::size_t k = 0; k < kept; ++k) place[start[bucket[k]]++] = static_cast<std::uint32_t>(k);

    std::vector<std::pair<Symbol, Symbol>> uses;
    uses.reserve(kept);
    for (std::size_t j = 0; j < kept; ++j) {
        const std::uint32_t k = place[j];
        const std::uint32_t group = bucket[k];
        const Symbol name = key[k];
        if (taken[name] == group + 1) continue;
        taken[name] = group + 1;
        uses.emplace_back(group == no_scope ? NO_SYMBOL : group, name);
    }
    return uses;
}

void Workspace::add_module(ModuleSummary summary, const SymbolTable& symbols) {
    const auto uses = distinct_uses(summary, symbols);
    add_prepared(prepare_module(std::move(summary), uses, symbols));
}

namespace {

/// The classes open around each definition of one module, visited in text order. An
/// entry point is called from outside, and a method is called through its class: a test
/// runner finds a test case by its base class, whatever it is called, and runs its test
/// methods. So the classes around an entry point are entry points too, and what their
/// bodies use stays alive. Dunder methods are the exception: the runtime calls them on
/// objects that code makes by naming their class.
class OpenClasses {
public:
    void clear() { open_.clear(); }

    /// Moves on to definition `index`, which spans [start, end) and is an entry point by
    /// `code` (none when it is not), and calls `mark` with each class around it unless the
    /// code is the one for dunder names. Then opens the definition when it is a class.
    /// Python nests blocks at most 100 deep, so few classes are ever open.
    template <typename Mark>
    void visit(std::size_t index, DefinitionKind kind, std::uint32_t start, std::uint32_t end,
               const std::optional<std::string>& code, Mark mark) {
        while (!open_.empty() && open_.back().end <= start) open_.pop_back();
        if (code && *code != "EP001") {
            for (const Open& open : open_) mark(open.index);
        }
        if (kind == DefinitionKind::Class) open_.push_back({index, end});
    }

private:
    struct Open {
        std::size_t index;
        std::uint32_t end;
    };
    std::vector<Open> open_;
};

/// The entry-point rule that accepts the definition, or, failing that, "keep" when a keep
/// or used comment stands on it: such a definition is an entry point like any other, and
/// keeps alive the classes around it and what it uses.
std::optional<std::string> entry_code_or_kept(const DefinitionView& definition, bool kept, const Settings& settings) {
    std::optional<std::string> code = entry_point_code(definition, settings);
    if (!code && kept) code = "keep";
    return code;
}

struct PrepareScratch {
    std::vector<Symbol> wanted;
    std::vector<std::uint32_t> index_of;
    std::vector<std::uint64_t> hashes;
    std::vector<Symbol> taken;
    std::vector<Symbol> taken_key;
    OpenClasses classes;
};

}  // namespace

Workspace::PreparedModule Workspace::prepare_module(ModuleSummary summary,
                                                    const std::vector<std::pair<Symbol, Symbol>>& uses,
                                                    const SymbolTable& symbols) {
    PreparedModule out;
    out.imports = std::move(summary.imports);
    const std::vector<Definition>& definitions = summary.definitions;
    out.definitions.resize(definitions.size());
    out.keys.resize(definitions.size());
    out.use_names.reserve(uses.size());
    out.exports.reserve(summary.exports.size());
    // Everything but the lookups into the shared table happens before taking the lock.
    // A module collected into a table of its own brings each distinct text over once:
    // `wanted` lists them, `index_of` maps a symbol of that table to its place there.
    const bool own_table = &symbols == &symbols_;
    constexpr std::uint32_t UNSEEN = 0xFFFFFFFFu;
    // Scratch lists live on the thread and are reused by every module it prepares.
    thread_local PrepareScratch scratch;
    std::vector<Symbol>& wanted = scratch.wanted;
    std::vector<std::uint32_t>& index_of = scratch.index_of;
    wanted.clear();
    index_of.assign(own_table ? 0 : symbols.size(), UNSEEN);
    const auto want = [&](Symbol symbol) {
        if (own_table || symbol == NO_SYMBOL || index_of[symbol] != UNSEEN) return;
        index_of[symbol] = static_cast<std::uint32_t>(wanted.size());
        wanted.push_back(symbol);
    };
    // Definitions made by hand carry no symbols; their texts are looked up as texts.
    const auto by_text = [&](const Definition& d) { return own_table || d.name_symbol == NO_SYMBOL; };
    std::vector<std::uint64_t>& hashes = scratch.hashes;
    hashes.clear();
    scratch.classes.clear();
    const bool entry_module = entry_settings_ && is_entry_module(summary.rel_path, *entry_settings_);
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const Definition& definition = definitions[i];
        StoredDefinition& stored = out.definitions[i];
        stored.span_start = definition.span_start;
        stored.span_end = definition.span_end;
        stored.range = definition.range;
        stored.kind = definition.kind;
        stored.is_private = definition.is_private;
        stored.decorated = definition.decorated;
        stored.statement_targets = definition.statement_targets;
        stored.kept = definition.kept;
        stored.decorator_verdict = definition.decorator_verdict & (REGISTERS_BARE | REGISTERS_CALLED);
        if (entry_settings_) {
            const std::optional<std::string> code = entry_code_or_kept(
                DefinitionView(definition, summary.module, summary.rel_path), definition.kept, *entry_settings_);
            stored.entry_point = entry_module || code.has_value();
            scratch.classes.visit(
                i, definition.kind, definition.span_start, definition.span_end, code,
                [&](std::size_t k) { out.definitions[k].entry_point = true; });
        }
        if (!definition.decorators.empty()) {
            stored.decorators = static_cast<std::uint32_t>(out.decorators.size());
            out.decorators.push_back(std::move(summary.definitions[i].decorators));
            out.decorator_paths.push_back(std::move(summary.definitions[i].decorator_paths));
        }
        if (by_text(definition)) {
            hashes.push_back(SymbolTable::hash_of(definition.name));
            hashes.push_back(SymbolTable::hash_of(definition.qualname));
        } else {
            want(definition.name_symbol);
            want(definition.qualname_symbol);
        }
    }
    for (const auto& [scope, name] : uses) {
        want(scope);
        want(name);
    }
    for (const StringUse& use : summary.string_uses) want(use.scope);
    for (const std::string& name : summary.exports) hashes.push_back(SymbolTable::hash_of(name));
    // Base names are few beside the references: they are looked up as texts, with the
    // module's exports.
    for (const Definition& definition : definitions) {
        for (const std::string& base : definition.bases) hashes.push_back(SymbolTable::hash_of(base));
    }
    const std::uint64_t module_hash = SymbolTable::hash_of(summary.module);
    std::vector<Symbol>& taken = scratch.taken;
    std::vector<Symbol>& taken_key = scratch.taken_key;
    taken.resize(wanted.size());
    taken_key.resize(wanted.size());

    {
        std::lock_guard lock(symbols_mutex_);
        out.module = symbols_.intern(summary.module, module_hash);
        // All definitions of a module share its path; it is looked up once.
        const Symbol rel_path =
            definitions.empty() && !keep_origins_ ? NO_SYMBOL : symbols_.intern(summary.rel_path);
        out.rel_path = rel_path;
        symbols_.intern_from(symbols, wanted, taken.data());
        // Keys are read under the lock: another thread's additions may move them.
        for (std::size_t i = 0; i < taken.size(); ++i) taken_key[i] = symbols_.key(taken[i]);
        std::size_t h = 0;
        for (std::size_t i = 0; i < definitions.size(); ++i) {
            StoredDefinition& stored = out.definitions[i];
            stored.module = out.module;
            stored.rel_path = rel_path;
            if (by_text(definitions[i])) {
                stored.name = symbols_.intern(definitions[i].name, hashes[h++]);
                stored.qualname = symbols_.intern(definitions[i].qualname, hashes[h++]);
                out.keys[i] = DefinitionKeys{symbols_.key(stored.name), symbols_.key(stored.qualname)};
            }
        }
        for (const std::string& name : summary.exports) {
            out.exports.push_back(symbols_.key(symbols_.intern(name, hashes[h++])));
        }
        for (std::size_t i = 0; i < definitions.size(); ++i) {
            for (const std::string& base : definitions[i].bases) {
                out.bases.push_back(ClassBase{static_cast<std::uint32_t>(i),
                                              symbols_.key(symbols_.intern(base, hashes[h++]))});
            }
        }
    }

    for (std::size_t i = 0; i < definitions.size(); ++i) {
        if (by_text(definitions[i])) continue;
        StoredDefinition& stored = out.definitions[i];
        const std::uint32_t name = index_of[definitions[i].name_symbol];
        const std::uint32_t qualname = index_of[definitions[i].qualname_symbol];
        stored.name = taken[name];
        stored.qualname = taken[qualname];
        out.keys[i] = DefinitionKeys{taken_key[name], taken_key[qualname]};
    }
    // `uses` come grouped by scope, so each scope's names form one run.
    const auto key_of = [&](Symbol symbol) {
        return own_table || symbol == NO_SYMBOL ? symbol : taken_key[index_of[symbol]];
    };
    // String uses carry their scopes as written, not as keys.
    out.string_uses = std::move(summary.string_uses);
    for (StringUse& use : out.string_uses) {
        if (use.scope == NO_SYMBOL) continue;
        use.scope = own_table ? symbols_.key(use.scope) : taken_key[index_of[use.scope]];
    }
    for (std::size_t i = 0; i < uses.size(); ++i) {
        if (i == 0 || uses[i].first != uses[i - 1].first) {
            const auto at = static_cast<std::uint32_t>(out.use_names.size());
            out.use_runs.push_back(UseRun{key_of(uses[i].first), at, at});
        }
        out.use_names.push_back(key_of(uses[i].second));
        ++out.use_runs.back().end;
    }
    return out;
}

void Workspace::add_prepared(PreparedModule&& module) {
    const auto first = static_cast<std::uint32_t>(definitions_.size());
    for (const ClassBase& base : module.bases) class_bases_.push_back(ClassBase{first + base.definition, base.base});
    const auto base = static_cast<std::uint32_t>(decorators_.size());
    for (std::size_t i = 0; i < module.definitions.size(); ++i) {
        StoredDefinition& definition = module.definitions[i];
        if (definition.decorators != NO_DECORATORS) definition.decorators += base;
        if (definition.entry_point) entry_keys_.push_back(module.keys[i].qualname);
        definitions_.push_back(definition);
    }
    definition_keys_.insert(definition_keys_.end(), module.keys.begin(), module.keys.end());
    for (std::vector<std::string>& list : module.decorators) decorators_.push_back(std::move(list));
    for (std::vector<std::string>& list : module.decorator_paths) decorator_paths_.push_back(std::move(list));
    std::move(module.string_uses.begin(), module.string_uses.end(), std::back_inserter(string_uses_));
    if (keep_origins_) module_runs_.emplace_back(static_cast<std::uint32_t>(use_runs_.size()), module.rel_path);
    const auto base_use = static_cast<std::uint32_t>(use_names_.size());
    use_names_.insert(use_names_.end(), module.use_names.begin(), module.use_names.end());
    for (const UseRun& run : module.use_runs) use_runs_.push_back(UseRun{run.scope, run.begin + base_use, run.end + base_use});
    const auto base_export = static_cast<std::uint32_t>(export_names_.size());
    export_names_.insert(export_names_.end(), module.exports.begin(), module.exports.end());
    export_lists_.push_back(
        ExportList{module.module, base_export, static_cast<std::uint32_t>(export_names_.size())});
    for (std::string& imported : module.imports) {
        imported_tops_.emplace(imported.substr(0, imported.find('.')));
        imported_modules_.insert(std::move(imported));
    }
}

void Workspace::set_project_facts(ProjectFacts facts) {
    dependencies_.clear();
    for (std::string& name : facts.dependencies) dependencies_.insert(std::move(name));
    test_file_patterns_ = std::move(facts.test_file_patterns);
}

bool Workspace::is_imported(std::string_view module) const {
    for (;;) {
        if (imported_modules_.contains(std::string(module))) return true;
        const std::size_t dot = module.find('.');
        if (dot == std::string_view::npos) return false;
        module.remove_prefix(dot + 1);
    }
}

void Workspace::add_entry_paths(const std::vector<std::string>& paths) {
    if (keep_origins_) entry_paths_.insert(entry_paths_.end(), paths.begin(), paths.end());
    for (const std::string& path : paths) {
        StringUse use;
        use.kind = StringUseKind::Path;
        use.scope = NO_SYMBOL;
        use.text = path;
        string_uses_.push_back(std::move(use));
    }
}

void Workspace::add_outside_names(const std::vector<std::string>& names) {
    if (names.empty()) return;
    const auto begin = static_cast<std::uint32_t>(use_names_.size());
    // A run of no file: why tells it from the runs of modules.
    if (keep_origins_) module_runs_.emplace_back(static_cast<std::uint32_t>(use_runs_.size()), NO_SYMBOL);
    for (const std::string& name : names) use_names_.push_back(symbols_.key(symbols_.intern(name)));
    use_runs_.push_back(UseRun{NO_SYMBOL, begin, static_cast<std::uint32_t>(use_names_.size())});
}

bool Workspace::uses_any(std::span<const std::string_view> names) const {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
        const std::string text(name);
        return imported_tops_.contains(text) || dependencies_.contains(text);
    });
}

void Workspace::add_member_edges(std::vector<std::pair<Symbol, Symbol>> edges) {
    member_edges_.insert(member_edges_.end(), edges.begin(), edges.end());
}
Symbol Workspace::run_file(std::uint32_t run) const {
    // The module whose first run is the last one at or before `run`.
    const auto after = std::upper_bound(module_runs_.begin(), module_runs_.end(), run,
                                        [](std::uint32_t r, const auto& m) { return r < m.first; });
    if (after == module_runs_.begin()) return NO_SYMBOL;
    return std::prev(after)->second;
}

void Workspace::add_test_mentions(const PreparedModule& module) {
    test_mentions_.insert(module.use_names.begin(), module.use_names.end());
}

void Workspace::release_references() {
    std::vector<StringUse>().swap(string_uses_);
    std::vector<std::pair<Symbol, Symbol>>().swap(member_edges_);
    decltype(decorator_paths_)().swap(decorator_paths_);
    decltype(use_names_)().swap(use_names_);
    decltype(use_runs_)().swap(use_runs_);
    std::vector<ExportList>().swap(export_lists_);
    std::vector<Symbol>().swap(export_names_);
    std::vector<Symbol>().swap(entry_keys_);
    std::vector<ClassBase>().swap(class_bases_);
    decltype(imported_modules_)().swap(imported_modules_);
    decltype(imported_tops_)().swap(imported_tops_);
    symbols_.release_index();
}

DefinitionView Workspace::definition(std::size_t index) const {
    const StoredDefinition& stored = definitions_[index];
    DefinitionView view;
    view.name = symbols_.text(stored.name);
    view.qualname = symbols_.text(stored.qualname);
    view.module = symbols_.text(stored.module);
    view.rel_path = symbols_.text(stored.rel_path);
    if (stored.decorators != NO_DECORATORS) view.decorators = decorators_[stored.decorators];
    view.range = stored.range;
    view.span_start = stored.span_start;
    view.span_end = stored.span_end;
    view.is_private = stored.is_private;
    view.decorated = stored.decorated;
    view.statement_targets = stored.statement_targets;
    view.kind = stored.kind;
    return view;
}

bool LiveSet::contains(std::string_view qualname) const {
    if (symbols_ == nullptr) return false;
    const std::optional<Symbol> symbol = symbols_->find(qualname);
    if (!symbol) return false;
    const Symbol key = symbols_->key(*symbol);
    return key < live_.size() && live_[key];
}

// unittest runs every method of a test case whose name starts with "test" (its default
// testMethodPrefix), not only those starting with "test_": `testParse` is a test.
template <class Mark>
void Workspace::mark_test_methods(std::uint32_t case_class, Mark mark) const {
    const StoredDefinition& owner = definitions_[case_class];
    for (std::size_t j = case_class + 1; j < definitions_.size(); ++j) {
        const StoredDefinition& member = definitions_[j];
        if (member.rel_path != owner.rel_path || member.span_start >= owner.span_end) break;
        if (member.kind == DefinitionKind::Method && symbols_.text(member.name).starts_with("test")) {
            mark(definition_keys_[j].qualname);
        }
    }
}

// unittest runs every TestCase subclass it finds in a test module, whatever its name and
// even when all its tests are inherited (`class PosixPathTest(PathTest): cls = PosixPath`),
// and Django's test cases are such subclasses too. Bases are known by name only, like
// everything else here: a class is taken for a test case when the last name of one of its
// bases ends in "TestCase", or is the name of a class already taken for one.
template <class Mark>
void Workspace::mark_test_cases(Mark mark) const {
    const auto& bases = class_bases_;
    if (bases.empty()) return;
    std::vector<ClassBase> by_base(bases.begin(), bases.end());
    std::sort(by_base.begin(), by_base.end(), [](const ClassBase& a, const ClassBase& b) { return a.base < b.base; });
    std::vector<bool> taken(definitions_.size(), false);
    SymbolBits case_names(symbols_.size());
    std::vector<std::uint32_t> queue;
    const auto take = [&](std::uint32_t definition) {
        if (taken[definition]) return;
        taken[definition] = true;
        queue.push_back(definition);
    };
    for (const ClassBase& base : bases) {
        if (symbols_.text(base.base).ends_with("TestCase")) take(base.definition);
    }
    while (!queue.empty()) {
        const std::uint32_t definition = queue.back();
        queue.pop_back();
        const DefinitionKeys& keys = definition_keys_[definition];
        mark(keys.qualname);
        mark_test_methods(definition, mark);
        if (case_names.test(keys.name)) continue;
        case_names.set(keys.name);
        auto it = std::lower_bound(by_base.begin(), by_base.end(), keys.name,
                                   [](const ClassBase& b, Symbol name) { return b.base < name; });
        for (; it != by_base.end() && it->base == keys.name; ++it) take(it->definition);
    }
}

// Frameworks find these by file and name, and test runners read test data as text; neither
// is named by the project. Conventions are judged here rather than with the other
// entry-point rules as each module is prepared, since whether one applies depends on the
// whole tree: its imports and its dependencies.
template <class Mark>
void Workspace::mark_conventions(const Settings& settings, Mark mark, std::vector<std::string>& in_use) const {
    std::vector<const Convention*> applying;
    for (const Convention& convention : conventions()) {
        if (code_is_ignored(settings, convention.info.code)) continue;
        if (!uses_any(convention.uses)) continue;
        applying.push_back(&convention);
        if (std::find(in_use.begin(), in_use.end(), convention.framework) == in_use.end()) {
            in_use.emplace_back(convention.framework);
        }
    }
    const bool test_data = !code_is_ignored(settings, test_data_rule().code);
    if (applying.empty() && !test_data) return;

    std::vector<const Convention*> covering;  // the applying conventions that cover the file
    bool data_file = false;
    OpenClasses classes;
    std::vector<std::string_view> bases;
    auto next_base = class_bases_.begin();
    const std::optional<std::string> accepted_code = std::string("EP020");  // any code but EP001's
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
        const StoredDefinition& definition = definitions_[i];
        if (i == 0 || definition.rel_path != definitions_[i - 1].rel_path) {
            classes.clear();
            covering.clear();
            const std::string_view rel_path = symbols_.text(definition.rel_path);
            for (const Convention* convention : applying) {
                if (convention_covers_path(*convention, rel_path)) covering.push_back(convention);
            }
            data_file = test_data && test_data_path(rel_path, test_file_patterns_) &&
                        !is_imported(symbols_.text(definition.module));
        }
        if (covering.empty() && !data_file) continue;
        bool accepted = data_file;
        if (!accepted) {
            bases.clear();
            if (definition.kind == DefinitionKind::Class) {
                next_base = std::lower_bound(next_base, class_bases_.end(), i,
                                             [](const ClassBase& b, std::size_t d) { return b.definition < d; });
                for (auto it = next_base; it != class_bases_.end() && it->definition == i; ++it) {
                    bases.push_back(symbols_.text(it->base));
                }
            }
            const std::string_view name = symbols_.text(definition.name);
            for (const Convention* convention : covering) {
                accepted = accepted ||
                           convention_accepts(*convention, name, definition.kind == DefinitionKind::Class, bases);
            }
        }
        if (accepted) mark(definition_keys_[i].qualname);
        classes.visit(i, definition.kind, definition.span_start, definition.span_end,
                      accepted ? accepted_code : std::nullopt,
                      [&](std::size_t k) { mark(definition_keys_[k].qualname); });
    }
}

template <bool Record>
LiveSet walk_live_set(const Workspace& workspace, const Settings& settings, std::span<const std::uint32_t> kept_in_code,
                      LiveReasons* reasons) {
    const std::size_t symbol_count = workspace.symbols_.size();
    const std::size_t definition_count = workspace.definitions_.size();
    LiveSet result;
    result.symbols_ = &workspace.symbols_;
    result.live_.assign(symbol_count, false);
    std::vector<bool>& live = result.live_;

    const auto& definitions = workspace.definitions_;
    const auto& keys = workspace.definition_keys_;
    const auto& use_names = workspace.use_names_;
    const auto& runs = workspace.use_runs_;

    // On a large tree the walk below is a chain of lookups into arrays of megabytes, one
    // cache miss after another. Three things keep it short: the name groups hold the
    // qualified-name keys themselves; two bit sets of a few hundred KiB, which stay in
    // cache, answer "nothing to do here" before the large arrays are touched; and the
    // lookups are made along lists read in order, each fetched a few steps early.

    // The qualified-name keys of the definitions of each name.
    const Groups by_name(
        symbol_count, definition_count, [&](std::size_t i) { return keys[i].name; },
        [&](std::size_t i) { return keys[i].qualname; });
    // Names that some definition bears and no counting reference has mentioned yet.
    SymbolBits pending(symbol_count);
    for (std::size_t name = 0; name < symbol_count; ++name) {
        if (by_name.starts[name] != by_name.starts[name + 1]) pending.set(name);
    }

    // The runs of names each scope refers to; a scope's names are spread over the runs of
    // the modules that refer from it.
    const Groups by_scope(
        symbol_count, runs.size(), [&](std::size_t i) { return runs[i].scope; },
        [](std::size_t i) { return static_cast<std::uint32_t>(i); });
    // Scopes that refer to something; only those are queued when they become alive.
    SymbolBits refers(symbol_count);
    for (std::size_t scope = 0; scope < symbol_count; ++scope) {
        if (by_scope.starts[scope] != by_scope.starts[scope + 1]) refers.set(scope);
    }
    // Names that strings spell, as references of their scopes to qualified names: those
    // made at module level count from the start, the others when their scope is alive.
    std::vector<std::pair<Symbol, Symbol>> edges = workspace.string_edges();
    edges.insert(edges.end(), workspace.member_edges_.begin(), workspace.member_edges_.end());
    std::optional<Groups> edges_by_scope;
    if (!edges.empty()) {
        edges_by_scope.emplace(
            symbol_count, edges.size(), [&](std::size_t i) { return edges[i].first; },
            [&](std::size_t i) { return edges[i].second; });
        for (const auto& [scope, target] : edges) {
            if (scope != NO_SYMBOL) refers.set(scope);
        }
    }

    // The walk goes in batches: names are gathered into a list (first those mentioned at
    // module level, then those of the scopes that became alive), and the list is followed,
    // which makes more scopes alive. A batch is kept to some thousands of names, so the
    // walk adds little to the memory the run already holds.
    std::vector<Symbol> scopes;  // alive and referring to something; those before `next_scope` gathered
    std::size_t next_scope = 0;
    std::vector<Symbol> names;  // mentioned, not yet followed
    std::vector<std::uint32_t> name_runs;  // beside `names` when recording: the run of each
    if constexpr (Record) reasons->reasons_.assign(symbol_count, LiveReason{});
    auto mark_live = [&](Symbol qualname, const LiveReason& reason) {
        if (live[qualname]) return;
        live[qualname] = true;
        if constexpr (Record) reasons->reasons_[qualname] = reason;
        if (refers.test(qualname)) scopes.push_back(qualname);
    };
    // The roots, each with what to record for it.
    const auto root = [&](LiveReason::Kind kind) {
        return [&mark_live, kind](Symbol qualname) { mark_live(qualname, LiveReason{kind, NO_SYMBOL, NO_SYMBOL}); };
    };
    const auto mark_entry = root(LiveReason::Kind::EntryPoint);
    if (workspace.entry_settings_ == &settings) {
        for (const Symbol key : workspace.entry_keys_) mark_entry(key);
    } else {
        OpenClasses classes;
        bool entry_module = false;
        for (std::size_t i = 0; i < definition_count; ++i) {
            if (i == 0 || definitions[i].rel_path != definitions[i - 1].rel_path) {
                classes.clear();
                entry_module = is_entry_module(workspace.symbols_.text(definitions[i].rel_path), settings);
            }
            const std::optional<std::string> code =
                entry_code_or_kept(workspace.definition(i), definitions[i].kept, settings);
            if (entry_module || code) mark_entry(keys[i].qualname);
            classes.visit(
                i, definitions[i].kind, definitions[i].span_start, definitions[i].span_end, code,
                [&](std::size_t k) { mark_entry(keys[k].qualname); });
        }
    }
    // What stays in the source keeps alive what it uses, as an entry point does.
    const auto mark_filtered = root(LiveReason::Kind::KeptByFilter);
    for (const std::uint32_t i : kept_in_code) mark_filtered(keys[i].qualname);
    if (!code_is_ignored(settings, "EP002")) {
        const auto mark_test = root(LiveReason::Kind::TestCase);
        workspace.mark_test_cases(mark_test);
        for (const std::uint32_t i : workspace.collected_tests()) mark_test(keys[i].qualname);
    }
    if (!code_is_ignored(settings, "EP013")) {
        const auto mark_registered = root(LiveReason::Kind::Registered);
        for (const std::uint32_t i : workspace.registered_definitions()) mark_registered(keys[i].qualname);
    }
    const auto mark_string = root(LiveReason::Kind::String);
    for (const auto& [scope, target] : edges) {
        if (scope == NO_SYMBOL) mark_string(target);
    }
    workspace.mark_conventions(settings, root(LiveReason::Kind::Convention), result.conventions_);
    if (!code_is_ignored(settings, "EP003") && !workspace.export_lists_.empty()) {
        // The last list added under a module's name holds its exports: read from the end,
        // the first list met for a module is the one that counts. Only modules whose list
        // names something are kept; every module has a list, most of them empty.
        const auto& lists = workspace.export_lists_;
        std::unordered_map<Symbol, std::uint32_t> holding;  // module -> its list
        SymbolBits seen(symbol_count);
        for (std::size_t l = lists.size(); l-- > 0;) {
            if (seen.test(lists[l].module)) continue;
            seen.set(lists[l].module);
            if (lists[l].begin != lists[l].end) holding.emplace(lists[l].module, static_cast<std::uint32_t>(l));
        }
        // Definitions come module by module: each run of one module's definitions marks
        // that module's exported names, is tested against them, and clears them. A set of
        // (module, name) pairs cost a node per exported name.
        SymbolBits exported(symbol_count);
        const auto mark = [&](const Workspace::ExportList& list, bool on) {
            for (std::uint32_t k = list.begin; k < list.end; ++k) {
                if (on) {
                    exported.set(workspace.export_names_[k]);
                } else {
                    exported.clear(workspace.export_names_[k]);
                }
            }
        };
        const Workspace::ExportList* current = nullptr;
        for (std::size_t i = 0; i < definition_count; ++i) {
            if (i == 0 || definitions[i].module != definitions[i - 1].module) {
                if (current != nullptr) mark(*current, false);
                const auto found = holding.find(definitions[i].module);
                current = found == holding.end() ? nullptr : &lists[found->second];
                if (current != nullptr) mark(*current, true);
            }
            if (current != nullptr && exported.test(keys[i].name)) {
                mark_live(keys[i].qualname, LiveReason{LiveReason::Kind::Export, NO_SYMBOL, NO_SYMBOL});
            }
        }
    }

    constexpr std::size_t FAR = 16;
    constexpr std::size_t MID = 12;
    constexpr std::size_t NEAR = 8;
    // Only a name some definition bears and no counting reference has mentioned yet leads
    // anywhere; on the standard library that is one mention in twenty-five. Mentions are
    // therefore sifted as they are gathered, by a test against a bit set that stays in
    // cache, and only the few left are followed into the large arrays.
    const auto gather = [&](const Workspace::UseRun& run) {
        for (std::uint32_t k = run.begin; k < run.end; ++k) {
            const Symbol name = use_names[k];
            if (pending.test(name)) {
                names.push_back(name);
                if constexpr (Record) name_runs.push_back(static_cast<std::uint32_t>(&run - runs.data()));
            }
        }
    };
    // A name's definitions become alive together the first time a counting reference
    // mentions it; later mentions add nothing.
    const auto follow_names = [&] {
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k + FAR < names.size()) __builtin_prefetch(&by_name.starts[names[k + FAR]]);
            if (k + NEAR < names.size() && pending.test(names[k + NEAR])) {
                __builtin_prefetch(&by_name.items[by_name.starts[names[k + NEAR]]]);
            }
            const Symbol name = names[k];
            if (!pending.test(name)) continue;
            pending.clear(name);
            LiveReason reason{LiveReason::Kind::Mention, NO_SYMBOL, NO_SYMBOL};
            if constexpr (Record) reason = LiveReason{LiveReason::Kind::Mention, name, name_runs[k]};
            for (std::uint32_t g = by_name.starts[name]; g < by_name.starts[name + 1]; ++g) {
                mark_live(by_name.items[g], reason);
            }
        }
        names.clear();
        if constexpr (Record) name_runs.clear();
    };
    constexpr std::size_t BATCH = 4096;
    for (const Workspace::UseRun& run : runs) {
        if (run.scope != NO_SYMBOL) continue;
        gather(run);
        if (names.size() >= BATCH) follow_names();
    }
    follow_names();
    // Each scope's names are gathered once, when the scope has become alive.
    while (next_scope < scopes.size()) {
        while (next_scope < scopes.size() && names.size() < BATCH) {
            // Three steps ahead of use: a scope's group start, then its first run's index,
            // then the run.
            if (next_scope + FAR < scopes.size()) __builtin_prefetch(&by_scope.starts[scopes[next_scope + FAR]]);
            if (next_scope + MID < scopes.size()) __builtin_prefetch(&by_scope.items[by_scope.starts[scopes[next_scope + MID]]]);
            if (next_scope + NEAR < scopes.size()) __builtin_prefetch(&runs[by_scope.items[by_scope.starts[scopes[next_scope + NEAR]]]]);
            const Symbol scope = scopes[next_scope++];
            for (std::uint32_t k = by_scope.starts[scope]; k < by_scope.starts[scope + 1]; ++k) gather(runs[by_scope.items[k]]);
            if (edges_by_scope) {
                for (std::uint32_t k = edges_by_scope->starts[scope]; k < edges_by_scope->starts[scope + 1]; ++k) {
                    mark_live(edges_by_scope->items[k], LiveReason{LiveReason::Kind::StringMention, NO_SYMBOL, scope});
                }
            }
        }
        // Scopes already gathered are dropped once they are most of the list.
        if (next_scope * 2 > scopes.size()) {
            scopes.erase(scopes.begin(), scopes.begin() + static_cast<std::ptrdiff_t>(next_scope));
            next_scope = 0;
        }
        follow_names();
    }
    return result;
}

LiveSet compute_live_set(const Workspace& workspace, const Settings& settings,
                         std::span<const std::uint32_t> kept_in_code, LiveReasons* reasons) {
    if (reasons != nullptr) return walk_live_set<true>(workspace, settings, kept_in_code, reasons);
    return walk_live_set<false>(workspace, settings, kept_in_code, nullptr);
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

void FindingEvaluator::enter_file(std::string_view rel_path) {
    if (path_ && path_->str() == rel_path) return;
    path_.emplace(std::string(rel_path));
    const std::string& path = path_->str();
    const auto codes = tables_.suppression_by_path.find(path);
    file_codes_ = codes != tables_.suppression_by_path.end() && codes->second ? &*codes->second : nullptr;
    const auto source = tables_.source_by_path.find(path);
    source_ = source != tables_.source_by_path.end() && source->second ? source->second.get() : nullptr;
    const auto hash = tables_.content_hashes.find(path);
    content_hash_ = hash != tables_.content_hashes.end() ? SharedText(hash->second) : SharedText();
    lines_.reset();
}

std::optional<std::uint8_t> FindingEvaluator::dead_confidence(const DefinitionView& definition, bool known_dead) {
    if (!known_dead && live_.contains(definition.qualname)) return std::nullopt;
    for (const std::string& pattern : settings_.ignore_names) {
        if (wildcard_match(pattern, definition.name)) return std::nullopt;
    }
    if (settings_.keep_public && !definition.is_private) return std::nullopt;
    const std::string_view code = dead_code(definition.kind);
    if (code_is_ignored(settings_, code)) return std::nullopt;
    enter_file(definition.rel_path);
    if (file_codes_ && file_codes_->covers(code)) return std::nullopt;
    if (source_) {
        if (!lines_) lines_.emplace(*source_);
        if (is_line_suppressed(*lines_, definition.range.start.line, code)) return std::nullopt;
    }
    const std::uint8_t confidence = definition.is_private ? 90 : 70;
    if (confidence < min_confidence_) return std::nullopt;
    return confidence;
}

Finding FindingEvaluator::make_finding(const DefinitionView& definition, std::uint8_t confidence) {
    enter_file(definition.rel_path);
    Finding finding;
    finding.kind = definition.kind;
    finding.name = std::string(definition.name);
    finding.qualname = std::string(definition.qualname);
    finding.path = *path_;
    finding.range = definition.range;
    finding.span_start = definition.span_start;
    finding.span_end = definition.span_end;
    finding.decorated = definition.decorated;
    finding.statement_targets = definition.statement_targets;
    finding.code = std::string(dead_code(definition.kind));
    finding.confidence = confidence;
    finding.content_hash = content_hash_;
    finding.fixable = true;
    return finding;
}

std::optional<Finding> FindingEvaluator::evaluate_definition(const DefinitionView& definition) {
    const std::optional<std::uint8_t> confidence = dead_confidence(definition);
    if (!confidence) return std::nullopt;
    return make_finding(definition, *confidence);
}

std::vector<Finding> evaluate_definitions(const Workspace& workspace, FindingEvaluator& evaluator, unsigned threads) {
    // Which definitions are dead first, then the findings into a list of the exact size: on
    // a tree with a hundred thousand findings, a growing list held two copies at its peak.
    // Both passes run after the parallel part of the analysis, so both are split into one
    // slice per worker, each with an evaluator of its own.
    using Dead = std::vector<std::pair<std::uint32_t, std::uint8_t>>;  // definition, confidence
    const std::size_t count = workspace.definition_count();
    const std::size_t parts = slice_count(count, 16384, threads);
    const std::vector<Dead> dead_parts = parallel_map(parts, threads, [&](std::size_t part) {
        Dead found;
        FindingEvaluator part_evaluator = evaluator;
        for (std::size_t i = count * part / parts; i < count * (part + 1) / parts; ++i) {
            if (evaluator.live().contains_key(workspace.qualname_key(i))) continue;  // most are: skip the views
            if (const auto confidence = part_evaluator.dead_confidence(workspace.definition(i), /*known_dead=*/true)) {
                found.emplace_back(static_cast<std::uint32_t>(i), *confidence);
            }
        }
        return found;
    });
    Dead dead;
    for (const Dead& part : dead_parts) dead.insert(dead.end(), part.begin(), part.end());
    // The findings are written in place, a slice of the list per worker.
    // On a large tree this list is tens of MiB of fresh memory, filled by the workers.
    std::vector<Finding> findings;
    findings.reserve(dead.size());
    advise_huge_pages(findings.data(), dead.size() * sizeof(Finding));
    findings.resize(dead.size());
    const std::size_t slices = slice_count(dead.size(), 2048, threads);
    parallel_for_each_ordered(
        slices, threads,
        [&](std::size_t slice) {
            FindingEvaluator slice_evaluator = evaluator;
            for (std::size_t k = dead.size() * slice / slices; k < dead.size() * (slice + 1) / slices; ++k) {
                findings[k] = slice_evaluator.make_finding(workspace.definition(dead[k].first), dead[k].second);
            }
            return slice;
        },
        [](std::size_t, std::size_t) {});
    return findings;
}

}  // namespace vestigo
