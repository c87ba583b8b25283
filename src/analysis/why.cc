/*
 * Explains why a definition is alive or dead, working from the liveness facts of one analysis run.
 * A target string is resolved to definition indexes, by recomputing finding ids or by comparing
 * name keys, and each index becomes one entry of the answer. For a live definition the recorded
 * reasons are walked backwards to what started the chain; for a dead one the use runs are searched
 * for dead scopes mentioning its name. Positions come from lexing the files again on demand. The
 * facts are held by reference and must outlive the query, while the answer owns copies of its
 * strings.
 */
#include "analysis/why.h"

#include <algorithm>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "analysis/entry_rules.h"
#include "analysis/liveness.h"
#include "analysis/rule_catalogue.h"
#include "base/file_system.h"
#include "finding/finding.h"
#include "python/lexer.h"
#include "python/line_table.h"

namespace vestigo {
namespace {

// The references of a run keep no positions: collection has no use for them, and a
// position per reference would cost find memory on every run. A chain holds a handful of
// references, so each is found again by lexing its file for the name, in the scope that
// mentioned it.
class ReferenceLocator {
public:
    explicit ReferenceLocator(const LiveFacts& facts) : facts_(facts) {}

    /// Where `scope` (a qualified-name key, NO_SYMBOL for module level) of `rel_path`
    /// mentions `name`, in a name token, or in a string token when `by_string`.
    std::optional<Position> locate(std::string_view rel_path, std::string_view name, Symbol scope, bool by_string) {
        const File* file = load(rel_path);
        // An unreadable file costs the step only its position; the caller still fills in the path.
        if (file == nullptr) return std::nullopt;
        std::optional<std::uint32_t> fallback;
        for (const py::Token& token : file->tokens) {
            const std::string_view text = token.text(file->text);
            // A name token has to equal `name`, but a string matches when it contains it, so that
            // `run` is found inside a dotted path such as "pkg.mod.run".
            const bool match = by_string ? (token.kind == py::TokenKind::String || token.kind == py::TokenKind::FStringMiddle) &&
                                               text.find(name) != std::string_view::npos
                                         : token.kind == py::TokenKind::Name && text == name;
            if (!match) continue;
            // Only a match in the recorded scope ends the search. If f and g both mention the name
            // and g is asked for, the hit in f is passed over and the one in g is returned.
            if (innermost_scope(*file, token.start) == scope) return file->lines.position(token.start);
            // The earliest match in whatever scope is remembered, so a mention whose scope finds
            // no match still gets a position in the right file.
            if (!fallback) fallback = token.start;
        }
        if (fallback) return file->lines.position(*fallback);
        return std::nullopt;
    }

private:
    struct Scope {
        std::uint32_t start;
        std::uint32_t end;
        Symbol key;
    };
    struct File {
        explicit File(std::string source) : text(std::move(source)), lines(text) {}
        // A copy would have a line table that still views the text of the original.
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        // Must stay declared before `lines`: members are initialised in declaration order, and the
        // table is built from this text.
        const std::string text;
        py::LineTable lines;  // views `text`, which never moves: the file is held by pointer
        std::vector<py::Token> tokens;
        std::vector<Scope> scopes;  // functions, methods and classes, in text order
    };

    // Reads, lexes and indexes a file on first use and afterwards serves it from `files_`. The
    // result is null when the file cannot be read, and otherwise stays valid as long as the
    // locator does.
    const File* load(std::string_view rel_path) {
        const std::string key(rel_path);
        if (const auto found = files_.find(key); found != files_.end()) return found->second.get();
        // The slot is made before the read, so a failed read leaves a null entry behind and later
        // calls return null without going to the disk again.
        std::unique_ptr<File>& slot = files_[key];
        Result<std::string> text = read_file(facts_.root / std::filesystem::path(key));
        if (!text.ok()) return nullptr;
        slot = std::make_unique<File>(std::move(text).value());
        // The lexer runs over the stored text, not the result it was moved from, so the tokens fit
        // the text that locate() slices them from.
        py::Lexer lexer(slot->text);
        // An error token ends the loop just as the end marker does. The tokens before it are kept,
        // so mentions ahead of that point can still be located.
        for (py::Token token = lexer.next(); token.kind != py::TokenKind::EndMarker && token.kind != py::TokenKind::Error;
             token = lexer.next()) {
            if (token.kind == py::TokenKind::Name || token.kind == py::TokenKind::String ||
                token.kind == py::TokenKind::FStringMiddle) {
                slot->tokens.push_back(token);
            }
        }
        const Workspace& workspace = facts_.workspace;
        for (std::size_t i = 0; i < workspace.definition_count(); ++i) {
            const DefinitionView view = workspace.definition(i);
            // Variables are skipped because an assignment opens no scope: a name mentioned in one
            // belongs to the function, class or module around it. The scan covers the whole
            // workspace, but runs once per file loaded.
            if (view.rel_path != rel_path || view.kind == DefinitionKind::Variable) continue;
            slot->scopes.push_back(Scope{view.span_start, view.span_end, workspace.qualname_key(i)});
        }
        return slot.get();
    }

    // The innermost function or class whose statement holds `offset`. Decorators lie
    // before the statement, and belong to the scope around it, as collection has it.
    static Symbol innermost_scope(const File& file, std::uint32_t offset) {
        Symbol inner = NO_SYMBOL;
        std::uint32_t inner_start = 0;
        for (const Scope& scope : file.scopes) {
            // Of the spans holding the offset, the one that starts last is the innermost, as
            // scopes nest. With a class at 10 to 200 and a method at 50 to 120, offset 60 gives
            // the method and offset 150 the class; an offset outside both leaves NO_SYMBOL, the
            // module level.
            if (scope.start <= offset && offset < scope.end && (inner == NO_SYMBOL || scope.start >= inner_start)) {
                inner = scope.key;
                inner_start = scope.start;
            }
        }
        return inner;
    }

    const LiveFacts& facts_;
    // Keyed by relative path; a null value marks a file that could not be read.
    std::unordered_map<std::string, std::unique_ptr<File>> files_;
};

// Builds the answer for one definition at a time. A single instance serves all the matches of a
// query, so that lexed files and the index by qualified name are shared between them.
class Explainer {
public:
    explicit Explainer(const LiveFacts& facts) : facts_(facts), workspace_(facts.workspace), locator_(facts) {}

    WhyTarget explain(std::size_t index) {
        const DefinitionView view = workspace_.definition(index);
        WhyTarget target;
        target.name = std::string(view.name);
        target.qualname = std::string(view.qualname);
        target.kind = view.kind;
        target.place = place_of(view);
        // Liveness is kept per qualified name, not per definition, so two definitions with the
        // same qualified name are alive or dead together and share one recorded reason.
        target.alive = facts_.live.contains_key(workspace_.qualname_key(index));
        if (target.alive) {
            chain_to(workspace_.qualname_key(index), target);
        } else {
            // The arguments have to be the same as in explain_target(), which recomputes this id
            // to find the definition again.
            target.id = finding_id(view.rel_path, view.kind, view.qualname, view.span_start, view.span_end);
            target.dead_users = dead_users(index);
            target.used_from_tests = workspace_.test_mentions(workspace_.name_key(index));
        }
        return target;
    }

private:
    static WhyPlace place_of(const DefinitionView& view) {
        return WhyPlace{std::string(view.rel_path), view.range.start};
    }

    // The first definition with qualified-name key `key`.
    std::optional<std::size_t> definition_of(Symbol key) {
        // Built on the first lookup, since a query about a dead definition never needs it.
        if (first_by_qualname_.empty()) {
            // Runs from the last index to the first, so that where definitions share a key the
            // lowest index is written last and wins.
            for (std::size_t i = workspace_.definition_count(); i-- > 0;) first_by_qualname_[workspace_.qualname_key(i)] = i;
        }
        const auto found = first_by_qualname_.find(key);
        if (found == first_by_qualname_.end()) return std::nullopt;
        return found->second;
    }

    // Falls back to the text of the symbol itself when no definition has this key.
    std::string qualname_text(Symbol key) {
        if (const auto i = definition_of(key)) return std::string(workspace_.definition(*i).qualname);
        return std::string(workspace_.symbols().text(key));
    }

    // Follows the recorded reasons from `key` back to a root. Each scope on the way became
    // alive before what it mentions, so the walk ends; the bound only guards that.
    void chain_to(Symbol key, WhyTarget& target) {
        std::vector<WhyStep> steps;
        for (std::size_t guard = 0; guard < 100000; ++guard) {
            // `key` starts at the target and moves to the mentioning scope at each turn. If main
            // is an entry point that mentions a, and a mentions b, then asking for b records a to
            // b, then main to a, and stops at main with its start.
            const LiveReason& reason = facts_.reasons.of(key);
            if (reason.kind == LiveReason::Kind::Mention) {
                // For a mention `reason.from` is an index into the use runs, while for a string
                // mention it is the key of the mentioning scope itself.
                const Workspace::UseRun& run = workspace_.use_runs()[reason.from];
                const Symbol file = workspace_.run_file(reason.from);
                if (file == NO_SYMBOL) {
                    // The names that templates use belong to no Python file.
                    WhyStep step;
                    step.place = WhyPlace{"templates", std::nullopt};
                    step.from = "a template";
                    step.name = std::string(workspace_.symbols().text(reason.name));
                    step.to = qualname_text(key);
                    steps.push_back(std::move(step));
                    target.start.kind = "templates";
                    target.start.text = "names used in templates";
                    break;
                }
                const std::string path(workspace_.symbols().text(file));
                WhyStep step;
                step.name = std::string(workspace_.symbols().text(reason.name));
                // An empty `from` is how a step says that the mention stands at module level.
                step.from = run.scope == NO_SYMBOL ? std::string() : qualname_text(run.scope);
                step.to = qualname_text(key);
                step.place = WhyPlace{path, locator_.locate(path, step.name, run.scope, false)};
                steps.push_back(std::move(step));
                // Module-level code has no enclosing scope whose reason could be looked up, so the
                // chain starts here. The start names the file only; the exact position is in the
                // step.
                if (run.scope == NO_SYMBOL) {
                    target.start.kind = "module-level";
                    target.start.text = "module-level code of " + path;
                    target.start.place = WhyPlace{path, std::nullopt};
                    break;
                }
                key = run.scope;
                continue;
            }
            if (reason.kind == LiveReason::Kind::StringMention) {
                const Symbol scope = reason.from;
                WhyStep step;
                step.by_string = true;
                step.from = qualname_text(scope);
                step.to = qualname_text(key);
                const std::optional<std::size_t> target_index = definition_of(key);
                // The short name is what the string is searched for, because a string need not
                // spell the whole qualified name.
                step.name = target_index ? std::string(workspace_.definition(*target_index).name) : step.to;
                // Only a definition tells which file the scope lies in. Without one the step keeps
                // an empty place, but the walk goes on.
                if (const auto holder = definition_of(scope)) {
                    const std::string path(workspace_.definition(*holder).rel_path);
                    step.place = WhyPlace{path, locator_.locate(path, step.name, scope, true)};
                }
                steps.push_back(std::move(step));
                key = scope;
                continue;
            }
            // Reasons other than the two kinds of mention have nothing further to follow, so they
            // end the walk.
            target.start = start_of(key, reason);
            break;
        }
        // The steps were collected from the target upwards, while `chain` is promised from the
        // start down.
        std::reverse(steps.begin(), steps.end());
        target.chain = std::move(steps);
    }

    // Describes the root of a chain from its recorded reason. With no definition for `key` the
    // start comes back empty, since both its place and the finer cases below depend on one.
    WhyStart start_of(Symbol key, const LiveReason& reason) {
        WhyStart start;
        const std::optional<std::size_t> index = definition_of(key);
        if (!index) return start;
        const DefinitionView view = workspace_.definition(*index);
        start.qualname = std::string(view.qualname);
        start.place = place_of(view);
        const Settings& settings = facts_.settings;
        switch (reason.kind) {
            case LiveReason::Kind::EntryPoint:
                // The reason says only that this is an entry point, so the cause is worked out
                // again here. The first case that fits wins: a rule, then a keep comment, then an
                // entry module; what is left is taken for a class kept by something inside it.
                if (const std::optional<std::string> code = entry_point_code(view, settings)) {
                    start.kind = "rule";
                    start.code = *code;
                    start.text = "entry-point rule " + *code;
                    for (const RuleInfo& rule : rule_catalog()) {
                        if (rule.code == *code) start.text += " (" + std::string(rule.name) + ")";
                    }
                } else if (workspace_.is_kept(*index)) {
                    start.kind = "keep";
                    start.text = "a keep comment";
                } else if (is_entry_module(view.rel_path, settings)) {
                    start.kind = "entry-module";
                    start.text = "an entry module (entry_modules)";
                } else {
                    start.kind = "encloses-entry-point";
                    start.text = "a class holding an entry point";
                }
                break;
            case LiveReason::Kind::KeptByFilter:
                start.kind = "filter";
                start.text = "left out of the report by a setting or comment, so what it uses stays";
                break;
            case LiveReason::Kind::TestCase:
                start.kind = "test";
                start.code = "EP002";
                start.text = "collected by the test runner (EP002)";
                break;
            case LiveReason::Kind::Registered:
                start.kind = "registered";
                start.code = "EP013";
                start.text = "registered by its decorator (EP013)";
                break;
            case LiveReason::Kind::String: {
                start.kind = "string";
                start.text = "named by a string at module level";
                // The reason does not record which string named the definition, so the packaging
                // entries are compared with it, and the first that fits replaces the general text
                // set above.
                for (const std::string& entry : workspace_.entry_paths()) {
                    std::string dotted = entry;
                    std::replace(dotted.begin(), dotted.end(), ':', '.');
                    // An entry "app.cli:main" has become "app.cli.main" and can equal the
                    // qualified name, while "app.cli" can equal the module. The forms with "src."
                    // accept entries that spell out that folder when the names in the workspace
                    // leave it out.
                    const bool names_it = dotted == view.qualname || dotted == view.module ||
                                          dotted == "src." + std::string(view.qualname) ||
                                          dotted == "src." + std::string(view.module);
                    if (names_it) {
                        start.kind = "packaging";
                        start.text = "packaging entry point '" + entry + "'";
                        break;
                    }
                }
                break;
            }
            case LiveReason::Kind::Convention: {
                start.kind = "convention";
                start.text = "a framework convention";
                const std::vector<std::string>& in_use = facts_.live.conventions_in_use();
                for (std::size_t i = 0; i < in_use.size(); ++i) {
                    // Two conventions x and y give " (in use: x, y)"; with none in use, neither
                    // the opening nor the closing bracket is added.
                    start.text += (i == 0 ? " (in use: " : ", ") + in_use[i];
                }
                if (!in_use.empty()) start.text += ")";
                break;
            }
            case LiveReason::Kind::Export:
                start.kind = "export";
                start.code = "EP003";
                start.text = "listed in __all__ of " + std::string(view.module) + " (EP003)";
                break;
            case LiveReason::Kind::None:
            // chain_to() follows both kinds of mention itself and does not pass them on. For None
            // the start keeps its qualified name and place, but an empty kind.
            case LiveReason::Kind::Mention:
            case LiveReason::Kind::StringMention: break;
        }
        return start;
    }

    // The dead definitions whose bodies mention the name of definition `index`, itself
    // left out (a recursive function is not its own user), each once, in merged order.
    std::vector<WhyUser> dead_users(std::size_t index) {
        const Symbol name = workspace_.name_key(index);
        const Symbol self = workspace_.qualname_key(index);
        // A scope can have several runs that mention the name; the set folds them into one user.
        std::unordered_set<Symbol> scopes;
        for (const Workspace::UseRun& run : workspace_.use_runs()) {
            // Module-level runs have no definition to report, and live scopes are not dead users.
            if (run.scope == NO_SYMBOL || run.scope == self || facts_.live.contains_key(run.scope)) continue;
            const std::span<const Symbol> names = workspace_.use_names(run);
            if (std::find(names.begin(), names.end(), name) != names.end()) scopes.insert(run.scope);
        }
        std::vector<WhyUser> users;
        for (std::size_t i = 0; i < workspace_.definition_count() && !scopes.empty(); ++i) {
            // Erasing the key on its first hit reports a repeated qualified name once, at its
            // lowest index, and lets the loop stop as soon as the set is empty.
            if (scopes.erase(workspace_.qualname_key(i)) == 0) continue;
            const DefinitionView view = workspace_.definition(i);
            users.push_back(WhyUser{std::string(view.qualname), place_of(view)});
        }
        return users;
    }

    const LiveFacts& facts_;
    const Workspace& workspace_;
    ReferenceLocator locator_;
    std::unordered_map<Symbol, std::size_t> first_by_qualname_;
};

}  // namespace

bool looks_like_finding_id(std::string_view target) {
    return target.size() == 32 && std::all_of(target.begin(), target.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

Result<WhyAnswer> explain_target(const LiveFacts& facts, std::string_view target) {
    const Workspace& workspace = facts.workspace;
    std::vector<std::size_t> matches;
    // A target in the form of an id is compared with ids only and is not looked up as a name.
    if (looks_like_finding_id(target)) {
        // Only a dead definition has a finding: the ids of the others are never made.
        for (std::size_t i = 0; i < workspace.definition_count(); ++i) {
            if (facts.live.contains_key(workspace.qualname_key(i))) continue;
            const DefinitionView view = workspace.definition(i);
            if (finding_id(view.rel_path, view.kind, view.qualname, view.span_start, view.span_end) == target) {
                matches.push_back(i);
            }
        }
    } else if (const std::optional<Symbol> symbol = workspace.symbols().find(target)) {
        // A target that is not among the symbols matches nothing and skips this branch, so
        // `matches` stays empty and the error below is returned.
        const Symbol key = workspace.symbols().key(*symbol);
        // A dot decides which key is compared: "pkg.mod.f" has to match a whole qualified name,
        // while "f" matches each definition called f, in whatever module or class.
        const bool qualified = target.find('.') != std::string_view::npos;
        for (std::size_t i = 0; i < workspace.definition_count(); ++i) {
            if ((qualified ? workspace.qualname_key(i) : workspace.name_key(i)) == key) matches.push_back(i);
        }
    }
    if (matches.empty()) return Error("no definition matches '" + std::string(target) + "'");
    WhyAnswer answer;
    answer.target = std::string(target);
    Explainer explainer(facts);
    for (const std::size_t i : matches) answer.definitions.push_back(explainer.explain(i));
    return answer;
}

Result<WhyAnswer> run_why(AnalysisOptions options, std::string_view target) {
    std::optional<Result<WhyAnswer>> answer;
    options.content_hashes = false;
    // The facts are only borrowed during this call, so the explanation is made inside it and kept
    // as a value. The lambda captures locals by reference and must not be called after run_why()
    // returns.
    options.explain = [&](const LiveFacts& facts) { answer.emplace(explain_target(facts, target)); };
    Result<Report> report = run_analysis(options);
    // A failure of the analysis takes precedence over an answer that may already have been made.
    if (!report.ok()) return std::move(report).error();
    if (!answer) return Error("the analysis ended before it knew what is alive");
    // This may itself hold an error, such as a target that matched nothing, which is passed on as
    // it is.
    return std::move(*answer);
}

}  // namespace vestigo
