#pragma once
// One whole-folder analysis: discover, load and parse in parallel, collect, compute the
// live set, and turn what is dead into sorted findings.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/error.h"
#include "config/settings.h"
#include "finding/finding.h"

namespace vestigo {

struct AnalysisOptions {
    std::filesystem::path root;  // exactly as supplied on the command line
    Settings settings;
    std::optional<std::uint8_t> min_confidence;  // overrides settings.min_confidence
    /// Worker threads for loading and parsing; 0 means one per logical processor.
    unsigned threads = 0;
    /// Whether to hash every file's text into Report::content_hashes (and each finding's
    /// content_hash). Only a fix reads them; a report never shows them.
    bool content_hashes = true;
    /// Whether to list in Report::unseen_files the Python files discovery left out (below
    /// skipped folders, links, oversized, past the file limit) and the folders it could not
    /// read: code there may use what the report calls dead. Only a fix reads them.
    bool unseen_files = false;
};

/// Runs the analysis. Only discovery can fail; per-file failures count as parse errors.
Result<Report> run_analysis(const AnalysisOptions& options);

}  // namespace vestigo
