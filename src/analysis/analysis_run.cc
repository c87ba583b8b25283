#include "analysis/analysis_run.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "analysis/collect.h"
#include "analysis/finding_order.h"
#include "analysis/liveness.h"
#include "analysis/source_module.h"
#include "base/allocator_tuning.h"
#include "base/file_system.h"
#include "base/parallel_map.h"
#include "base/sha256.h"
#include "config/suppression.h"
#include "discover/discover_files.h"

namespace vestigo {
namespace {

// What one file contributes, computed on a worker. Apart from the symbol values in
// `prepared`, which depend on the order workers reach the shared table and which nothing
// reported depends on, everything here follows from the file alone. The syntax tree is
// already gone.
struct CollectedFile {
    // Set when the file failed to load or parse; then only `path` is filled.
    bool failed = false;
    std::filesystem::path path;
    std::string rel_path;
    std::unique_ptr<const std::string> text;
    std::optional<CodeSet> suppression;
    std::string content_hash;
    Workspace::PreparedModule prepared;
};

// When the merging thread and the walk reserve their heaps (the workers do so by the
// source they have parsed).
constexpr std::size_t HUGE_HEAP_AFTER_FILES = 128;
constexpr std::size_t HUGE_HEAP_AFTER_PATHS = 4096;

// A file that fails to load or parse comes back marked failed, with its path; why it
// failed is not reported.
std::unique_ptr<CollectedFile> load_and_collect(const std::filesystem::path& root, const std::filesystem::path& path,
                                                Workspace& workspace, bool content_hash) {
    auto loaded = load_module(root, path);
    if (!loaded.ok()) {
        auto failed = std::make_unique<CollectedFile>();
        failed->failed = true;
        failed->path = path;
        return failed;
    }
    std::unique_ptr<SourceModule> module = std::move(loaded).value();
    count_parsed_source(module->source().size());
    auto file = std::make_unique<CollectedFile>();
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
    const auto uses = distinct_uses(summary, symbols);
    summary.references = {};
    file->prepared = workspace.prepare_module(std::move(summary), uses, symbols);
    file->rel_path = std::move(module->rel_path);
    if (directives) file->text = std::move(module->text);  // a heap block of its own: views into it stay valid
    return file;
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
    // file leaves behind is small, so the workers may run far ahead of the merge.
    constexpr std::size_t AHEAD = 1024;
    // The run's tables live on after it, with the report (see Report::retained).
    struct RunTables {
        explicit RunTables(const Settings& settings) : workspace(settings) {}
        Workspace workspace;
        FileTables tables;
        std::optional<LiveSet> live;
    };
    auto run = std::make_shared<RunTables>(settings);
    Workspace& workspace = run->workspace;
    FileTables& tables = run->tables;
    const std::filesystem::path& root = report.root;
    Status discovered = parallel_for_each_fed<std::filesystem::path>(
        options.threads,
        [&](const std::function<void(std::filesystem::path&&)>& push) {
            // The paths waiting for a worker are allocated here, some hundreds of bytes
            // each; where the walk runs far ahead on a tree of tens of thousands of
            // files, this heap too grows by MiBs.
            std::size_t found = 0;
            return discover_each(root, settings, stderr, [&](std::filesystem::path&& path) {
                if (++found == HUGE_HEAP_AFTER_PATHS) reserve_heap_in_huge_pages(HEAP_RESERVE_BYTES);
                push(std::move(path));
            });
        },
        [&](const std::filesystem::path& path) { return load_and_collect(root, path, workspace, options.content_hashes); },
        [&](std::size_t, std::unique_ptr<CollectedFile>&& file) {
            // The merged lists of a large run grow on this thread's heap; as on the workers.
            if (++report.stats.files == HUGE_HEAP_AFTER_FILES) reserve_heap_in_huge_pages(HEAP_RESERVE_BYTES);
            if (file->failed) {
                ++report.stats.parse_errors;
                report.unparsed_files.push_back(std::move(file->path));
                return;
            }
            if (file->suppression) tables.suppression_by_path[file->rel_path] = std::move(file->suppression);
            if (options.content_hashes) tables.content_hashes[file->rel_path] = std::move(file->content_hash);
            workspace.add_prepared(std::move(file->prepared));
            // The text stays for line-level suppression comments, and only where it may
            // hold one; it is the only per-file copy that outlives this step.
            if (file->text) tables.source_by_path[file->rel_path] = std::move(file->text);
        },
        AHEAD);
    if (!discovered.ok()) return std::move(discovered).error();

    const LiveSet& live = run->live.emplace(compute_live_set(workspace, settings));
    workspace.release_references();
    const std::uint8_t min_confidence = options.min_confidence.value_or(settings.min_confidence);
    FindingEvaluator evaluator(live, tables, settings, min_confidence);
    report.findings = evaluate_definitions(workspace, evaluator, options.threads);
    sort_findings(report.findings);

    report.stats.definitions = workspace.definition_count();
    report.stats.dead = report.findings.size();
    report.content_hashes = std::move(tables.content_hashes);
    report.retained = std::move(run);
    return report;
}

}  // namespace vestigo
