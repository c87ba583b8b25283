#pragma once
// One whole-folder analysis: discover, load and parse in parallel, collect, compute the
// live set, and turn what is dead into sorted findings.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "finding/cross_file_uses.h"
#include "base/error.h"
#include "config/settings.h"
#include "finding/finding.h"

namespace vestigo {

class Workspace;
class LiveSet;
class LiveReasons;

/// What a run holds once it knows what is alive, for explaining why: valid only during
/// the call it is handed to.
struct LiveFacts {
    const std::filesystem::path& root;
    const Settings& settings;
    const Workspace& workspace;
    const LiveSet& live;
    const LiveReasons& reasons;
};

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
    /// When set, the run also records why each definition is alive (which files its
    /// references came from, and in production mode what test code mentions) and calls
    /// this once the live set is known, before its references are freed.
    std::function<void(const LiveFacts&)> explain;
    /// Whether to list in Report::unseen_files the Python files discovery left out (below
    /// skipped folders, links, oversized, past the file limit) and the folders it could not
    /// read: code there may use what the report calls dead. Only a fix reads them.
    bool unseen_files = false;
};

/// Runs the analysis. Only discovery can fail; per-file failures count as parse errors.
Result<Report> run_analysis(const AnalysisOptions& options);

}  // namespace vestigo
