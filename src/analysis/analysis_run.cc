#include "analysis/analysis_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "analysis/collect.h"
#include "analysis/finding_order.h"
#include "analysis/liveness.h"
#include "analysis/outside_bases.h"
#include "analysis/python_library.h"
#include "analysis/source_module.h"
#include "analysis/template_names.h"
#include "base/allocator_tuning.h"
#include "base/file_system.h"
#include "base/parallel_map.h"
#include "base/sha256.h"
#include "analysis/entry_rules.h"
#include "match/path_glob.h"
#include "config/project_metadata.h"
#include "config/project_files.h"
#include "config/suppression.h"
#include "discover/discover_files.h"

namespace vestigo {
namespace {

// What one file contributes, computed on a worker. Apart from the symbol values in
// `prepared`, which depend on the order workers reach the shared table and which nothing
// reported depends on, everything here follows from the file alone. The syntax tree is
// already gone.
struct CollectedFile {
    // Set when the file failed to load or parse; then only `path` and `failure` are filled.
    bool failed = false;
    // Test code in production mode: only the names it mentions are of use, to explain.
    bool test_code = false;
    std::filesystem::path path;
    LoadFailure failure;
    std::string rel_path;
    std::unique_ptr<const std::string> text;
    std::optional<CodeSet> suppression;
    std::string content_hash;
    Workspace::PreparedModule prepared;
    // Only when asked for (AnalysisOptions::cross_file_uses): the module name, its
    // `from M import N` pairs and the distinct names it mentions.
    std::string module;
    std::vector<std::pair<std::string, std::string>> imports;
    std::vector<std::string> names;
    // Its classes and module names, for following bases; definition indices within the file.
    std::optional<TreeModuleClasses> classes;
};

// What the file takes from others by name, as CrossFileUses reads it.
void note_cross_file_uses(const ModuleSummary& summary, const SymbolTable& symbols, CollectedFile& file) {
    std::unordered_set<Symbol> seen;
    for (const Reference& ref : summary.references) {
        if (ref.import_module != NO_SYMBOL) {
            file.imports.emplace_back(symbols.text(ref.import_module), symbols.text(ref.import_name));
        }
        if (seen.insert(ref.name).second) file.names.emplace_back(symbols.text(ref.name));
    }
}

// When the merging thread and the walk reserve their heaps (the workers do so by the
// source they have parsed).
constexpr std::size_t HUGE_HEAP_AFTER_FILES = 128;
constexpr std::size_t HUGE_HEAP_AFTER_PATHS = 4096;

// Sets `kept` on every definition that a keep or used comment covers.
void mark_kept_definitions(ModuleSummary& summary, std::string_view source) {
    const SourceLines lines(source);
    for (Definition& definition : summary.definitions) {
        definition.kept = is_line_kept(lines, definition.range.start.line, dead_code(definition.kind));
    }
}

// Files from this size on are started before the files found ahead of them: the largest
// file of a tree takes tens of milliseconds, and started when the walk reaches it, late in
// a large tree, it kept the parallel stage open with one worker busy and the rest idle.
constexpr std::uint64_t START_FIRST_BYTES = std::uint64_t{128} << 10;

// A file that fails to load or parse comes back marked failed, with its path and why.
// `test_paths` is given in production mode only.
std::unique_ptr<CollectedFile> load_and_collect(const std::filesystem::path& root, const std::filesystem::path& path,
                                                Workspace& workspace, bool content_hash, bool cross_file_uses,
                                                bool follow_bases, const std::vector<std::string>* test_paths) {
    LoadFailure failure;
    auto loaded = load_module(root, path, &failure);
    if (!loaded.ok()) {
        auto failed = std::make_unique<CollectedFile>();
        failed->failed = true;
        failed->path = path;
        failed->failure = std::move(failure);
        return failed;
    }
    std::unique_ptr<SourceModule> module = std::move(loaded).value();
    count_parsed_source(module->source().size());
    auto file = std::make_unique<CollectedFile>();
    file->test_code = test_paths != nullptr && path_matches_globs(module->rel_path, *test_paths);
    const std::string_view source = module->source();
    // Most files hold no directive at all; their texts are neither scanned again nor kept.
    const bool directives = may_hold_directive(source);
    if (directives) file->suppression = file_suppression(source);
    if (content_hash) file->content_hash = sha256_hex(source);
    // The module's own table keeps collection free of locks; its distinct texts are taken
    // into the shared table here, on the worker, so that the merge in discovery order
    // below only appends.
    // Real code holds one distinct text per 70 to 130 bytes (Django, SymPy, the standard
    // library); sized up front for one per 64, the table rarely regrows its index within a
    // file, and clearing it costs little. Each worker keeps its table from file to file, so
    // a file costs no allocations for it once the worker is warm.
    thread_local SymbolTable symbols;
    symbols.reset(source.size() / 64);
    ModuleSummary summary = collect_module(*module, symbols);
    if (directives) mark_kept_definitions(summary, source);
    if (follow_bases) {
        TreeModuleClasses classes = tree_module_classes(*module, summary);
        // A module that binds no name can lead no base anywhere.
        if (!classes.facts.names.empty() || !classes.facts.star_modules.empty()) file->classes = std::move(classes);
    }
    const auto uses = distinct_uses(summary, symbols);
    if (cross_file_uses) {
        note_cross_file_uses(summary, symbols, *file);
        file->module = module->module;
    }
    summary.references = {};
    file->prepared = workspace.prepare_module(std::move(summary), uses, symbols);
    file->rel_path = std::move(module->rel_path);
    if (directives) file->text = std::move(module->text);  // a heap block of its own: views into it stay valid
    return file;
}

/// Whether some definition could be left out of the report by a filter rather than by
/// liveness: names to ignore, public names under keep_public, a switched-off code, a
/// suppression comment, or a minimum confidence above that of public names.
bool filters_may_apply(const Settings& settings, const FileTables& tables, std::uint8_t min_confidence) {
    if (!settings.ignore_names.empty() || settings.keep_public || min_confidence > 70) return true;
    if (!tables.suppression_by_path.empty() || !tables.source_by_path.empty()) return true;
    for (const DefinitionKind kind :
         {DefinitionKind::Function, DefinitionKind::Class, DefinitionKind::Variable, DefinitionKind::Method}) {
        if (code_is_ignored(settings, dead_code(kind))) return true;
    }
    return false;
}

/// The definitions the report's filters leave out. They stay in the source, so what they
/// use must stay as well: liveness takes them for entry points.
std::vector<std::uint32_t> kept_by_filters(const Workspace& workspace, const FindingEvaluator& evaluator,
                                           unsigned threads) {
    const std::size_t count = workspace.definition_count();
    const std::size_t parts = std::clamp<std::size_t>(count / 16384, 1, worker_count(threads));
    const std::vector<std::vector<std::uint32_t>> kept_parts = parallel_map(parts, threads, [&](std::size_t part) {
        std::vector<std::uint32_t> kept;
        FindingEvaluator part_evaluator = evaluator;
        for (std::size_t i = count * part / parts; i < count * (part + 1) / parts; ++i) {
            if (!part_evaluator.dead_confidence(workspace.definition(i), /*known_dead=*/true)) {
                kept.push_back(static_cast<std::uint32_t>(i));
            }
        }
        return kept;
    });
    std::vector<std::uint32_t> kept;
    for (const auto& part : kept_parts) kept.insert(kept.end(), part.begin(), part.end());
    return kept;
}

// Drops the findings outside `focus` (a path relative to the root, "/" separators): those
// of the file itself, or of the files below the folder, stay.
void keep_findings_under(std::vector<Finding>& findings, const std::string& focus) {
    std::erase_if(findings, [&](const Finding& finding) {
        const std::string& path = finding.path.str();
        if (!path.starts_with(focus)) return true;
        return path.size() != focus.size() && path[focus.size()] != '/';
    });
}

}  // namespace

Result<Report> run_analysis(const AnalysisOptions& options) {
    const Settings& settings = options.settings;
    Report report;

    // A root that cannot be canonicalised (it may not exist) is used as given; discovery
    // decides what that means.
    auto canonical = canonicalize(options.root);
    report.root = canonical.ok() ? std::move(canonical).value() : options.root;

    // Discovery feeds the workers as it walks, so parsing starts with the first file found;
    // loading, parsing and per-file collection run on the workers, and the results are
    // merged here one file at a time in discovery order, so the outcome never depends on
    // scheduling. Each syntax tree is dropped as soon as its file is collected, and what a
    // file leaves behind is small, so the workers may run as far ahead of the merge as
    // they like.
    // The run's tables live on after it, with the report (see Report::retained).
    struct RunTables {
        explicit RunTables(const Settings& settings) : workspace(settings) {}
        Workspace workspace;
        FileTables tables;
        std::optional<LiveSet> live;
    };
    auto run = std::make_shared<RunTables>(settings);
    Workspace& workspace = run->workspace;
    if (options.explain) workspace.keep_use_origins();
    const std::vector<std::string>* test_paths = settings.production ? &settings.test_paths : nullptr;
    FileTables& tables = run->tables;
    const std::filesystem::path& root = report.root;
    // Once the last file is found, the walk may go on counting the links in skipped
    // folders; that neither holds the workers nor what follows here, and only its outcome
    // is waited for, before the report is made.
    const bool follow_bases = !code_is_ignored(settings, OUTSIDE_BASES_CODE);
    std::vector<TreeModuleClasses> tree_classes;
    LeftOutFiles left_out;
    // Template folders are noted on the walk of Python files, so that reading templates
    // needs no walk of its own; they are read only if the project turns out to use an engine.
    const bool read_templates = !code_is_ignored(settings, template_names_rule().code);
    NamedFolders template_folders{template_folder_names(), {}};
    auto walk = parallel_for_each_fed<std::filesystem::path>(
        options.threads,
        [&](FeedPush<std::filesystem::path>& push) {
            // The paths waiting for a worker are allocated here, some hundreds of bytes
            // each; where the walk runs far ahead on a tree of tens of thousands of
            // files, this heap too grows by MiBs.
            std::size_t found = 0;
            return discover_each(
                root, settings, stderr,
                [&](std::filesystem::path&& path, std::uint64_t bytes) {
                    if (++found == HUGE_HEAP_AFTER_PATHS) reserve_heap_in_huge_pages(HEAP_RESERVE_BYTES);
                    if (bytes >= START_FIRST_BYTES) {
                        push.first(std::move(path));
                    } else {
                        push(std::move(path));
                    }
                },
                [&] { push.close(); }, options.unseen_files ? &left_out : nullptr,
                read_templates ? &template_folders : nullptr);
        },
        [&](const std::filesystem::path& path) {
            return load_and_collect(root, path, workspace, options.content_hashes, options.cross_file_uses != nullptr,
                                    follow_bases, test_paths);
        },
        [&](std::size_t, std::unique_ptr<CollectedFile>&& file) {
            // The merged lists of a large run grow on this thread's heap; as on the workers.
            if (++report.stats.files == HUGE_HEAP_AFTER_FILES) reserve_heap_in_huge_pages(HEAP_RESERVE_BYTES);
            if (file->failed) {
                ++report.stats.parse_errors;
                report.unparsed_files.push_back(std::move(file->path));
                report.load_failures.push_back(file->failure.render());
                return;
            }
            // Test code neither counts nor is reported in production mode.
            if (file->test_code) {
                if (options.explain) workspace.add_test_mentions(file->prepared);
                return;
            }
            if (file->suppression) tables.suppression_by_path[file->rel_path] = std::move(file->suppression);
            if (options.content_hashes) tables.content_hashes[file->rel_path] = std::move(file->content_hash);
            if (options.cross_file_uses) {
                options.cross_file_uses->add_file(file->rel_path, std::move(file->module), file->imports, file->names);
            }
            if (file->classes) {
                // Definition indices become the workspace's.
                const auto first = static_cast<std::uint32_t>(workspace.definition_count());
                for (TreeModuleClasses::Class& owner : file->classes->classes) {
                    if (owner.definition == TreeModuleClasses::Class::NONE) continue;
                    owner.definition += first;
                    for (auto& member : owner.members) member.first += first;
                }
                tree_classes.push_back(std::move(*file->classes));
            }
            workspace.add_prepared(std::move(file->prepared));
            // The text stays for line-level suppression comments, and only where it may
            // hold one; it is the only per-file copy that outlives this step.
            if (file->text) tables.source_by_path[file->rel_path] = std::move(file->text);
        });

    // What the project's own metadata says is run from outside.
    ProjectMetadata metadata = read_project_metadata(report.root);
    for (const std::string& warning : metadata.warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
    workspace.add_entry_paths(metadata.entry_points);
    workspace.set_test_naming(std::move(metadata.test_naming));

    const std::uint8_t min_confidence = options.min_confidence.value_or(settings.min_confidence);
    // The evaluator reads the live set only once it is computed below; the filters it
    // applies before that do not depend on it.
    LiveSet& live = run->live.emplace();
    FindingEvaluator evaluator(live, tables, settings, min_confidence);
    std::vector<std::uint32_t> kept;
    if (filters_may_apply(settings, tables, min_confidence)) kept = kept_by_filters(workspace, evaluator, options.threads);
    workspace.set_project_facts(read_project_facts(root));
    // Templates are read only for a project that renders them.
    if (read_templates && workspace.uses_any(template_engines())) {
        workspace.add_outside_names(names_in_templates(root, template_folders.found));
    }
    if (follow_bases) {
        const PythonLibrary library = find_python_library(root, settings);
        report.base_classes_from = library.shown;
        const OutsideBaseOutcome outcome = members_kept_by_outside_bases(tree_classes, library.folders, options.threads);
        std::vector<std::pair<Symbol, Symbol>> edges;
        edges.reserve(outcome.kept.size());
        for (const KeptMember& kept_member : outcome.kept) {
            edges.emplace_back(workspace.qualname_key(kept_member.owner), workspace.qualname_key(kept_member.member));
        }
        workspace.add_member_edges(std::move(edges));
        std::vector<TreeModuleClasses>().swap(tree_classes);
    }
    std::optional<LiveReasons> reasons;
    if (options.explain) reasons.emplace();
    live = compute_live_set(workspace, settings, kept, reasons ? &*reasons : nullptr);
    if (options.explain) options.explain(LiveFacts{report.root, settings, workspace, live, *reasons});
    report.conventions = live.conventions_in_use();
    std::vector<std::uint32_t>().swap(kept);
    workspace.release_references();
    report.findings = evaluate_definitions(workspace, evaluator, options.threads);
    if (options.focus) keep_findings_under(report.findings, relative_path_text(root, *options.focus));
    sort_findings(report.findings);
    // A walk that failed fails the run, whatever was found before the failure.
    Status discovered = walk.get();
    if (!discovered.ok()) return std::move(discovered).error();
    for (LeftOutFiles::File& file : left_out.files) report.unseen_files.push_back({std::move(file.rel), std::move(file.why)});
    for (LeftOutFiles::File& folder : left_out.unreadable_folders) {
        report.unreadable_folders.push_back({std::move(folder.rel), std::move(folder.why)});
    }

    report.stats.definitions = workspace.definition_count();
    report.stats.dead = report.findings.size();
    report.content_hashes = std::move(tables.content_hashes);
    report.retained = std::move(run);
    return report;
}

}  // namespace vestigo
