#pragma once
// One whole-folder analysis: discover, load and parse in parallel, collect, compute the
// live set, and turn what is dead into sorted findings.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "finding/cross_file_uses.h"
#include "base/error.h"
#include "config/settings.h"
#include "finding/finding.h"

namespace vestigo {

struct AnalysisOptions {
    std::filesystem::path root;  // exactly as supplied on the command line
    /// A file or folder below the root: when set, the whole root is analysed but only the
    /// findings in files at or under it are reported.
    std::optional<std::filesystem::path> focus;
    Settings settings;
    std::optional<std::uint8_t> min_confidence;  // overrides settings.min_confidence
    /// Worker threads for loading and parsing; 0 means one per logical processor.
    unsigned threads = 0;
    /// Whether to hash every file's text into Report::content_hashes (and each finding's
    /// content_hash). Only a fix reads them; a report never shows them.
    bool content_hashes = true;
    /// When set, filled with what each file takes from the others by name (a fix reads it
    /// to tidy the imports its cuts leave unused). Costs a copy of every file's names.
    CrossFileUses* cross_file_uses = nullptr;
};

/// Runs the analysis. Only discovery can fail; per-file failures count as parse errors.
Result<Report> run_analysis(const AnalysisOptions& options);

}  // namespace vestigo
