#include "analysis/analysis_run.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "analysis/collect.h"
#include "analysis/liveness.h"
#include "analysis/source_module.h"
#include "base/file_system.h"
#include "base/parallel_map.h"
#include "base/sha256.h"
#include "config/suppression.h"
#include "discover/discover_files.h"

namespace vestigo {
namespace {

// Findings by path, then start line, then name (all byte-wise); ties keep their order.
void sort_findings(std::vector<Finding>& findings) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.path != b.path) return a.path < b.path;
        if (a.range.start.line != b.range.start.line) return a.range.start.line < b.range.start.line;
        return a.name < b.name;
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

    auto discovered = discover_files(report.root, settings);
    if (!discovered.ok()) return std::move(discovered).error();
    const std::vector<std::filesystem::path>& paths = discovered.value();
    report.stats.files = paths.size();

    // Loading and parsing run on the workers; everything else runs here, one file at a
    // time in discovery order, so the outcome never depends on scheduling. Each syntax
    // tree is dropped as soon as its file is collected.
    Workspace workspace;
    FileTables tables;
    const std::filesystem::path& root = report.root;
    parallel_for_each_ordered(
        paths.size(), options.threads, [&](std::size_t i) { return load_module(root, paths[i]); },
        [&](std::size_t, Result<std::unique_ptr<SourceModule>>&& loaded) {
            if (!loaded.ok()) {
                ++report.stats.parse_errors;
                return;
            }
            std::unique_ptr<SourceModule> module = std::move(loaded).value();
            const std::string_view source = module->source();
            tables.suppression_by_path[module->rel_path] = file_suppression(source);
            tables.content_hashes[module->rel_path] = sha256_hex(source);
            ModuleSummary summary = collect_module(*module, workspace.symbols());
            workspace.add_module(std::move(summary), module->module);
            // The text outlives the module for line-level suppression comments.
            tables.source_by_path[module->rel_path] = std::move(module->text);
        });

    const LiveSet live = compute_live_set(workspace, settings);
    const std::uint8_t min_confidence = options.min_confidence.value_or(settings.min_confidence);
    FindingEvaluator evaluator(live, tables, settings, min_confidence);
    for (const Definition& definition : workspace.definitions()) {
        if (auto finding = evaluator.evaluate_definition(definition)) report.findings.push_back(std::move(*finding));
    }
    sort_findings(report.findings);

    report.stats.definitions = workspace.definitions().size();
    report.stats.dead = report.findings.size();
    report.content_hashes = std::move(tables.content_hashes);
    return report;
}

}  // namespace vestigo
