#pragma once
// Runs the whole analysis on a folder a test wrote, for tests that judge liveness by what
// is reported.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/analysis_run.h"

namespace vestigo::testing {

/// The report of `root` with `settings`; a failed run fails the test and gives an empty one.
inline Report analyse_tree(const std::filesystem::path& root, Settings settings = {}) {
    AnalysisOptions options;
    options.root = root;
    options.settings = std::move(settings);
    Result<Report> result = run_analysis(options);
    if (!result.ok()) {
        ADD_FAILURE() << result.error().render();
        return {};
    }
    return std::move(result).value();
}

/// The qualified names of the report's findings, in report order.
inline std::vector<std::string> reported_qualnames(const Report& report) {
    std::vector<std::string> out;
    for (const Finding& finding : report.findings) out.push_back(finding.qualname);
    return out;
}

}  // namespace vestigo::testing
