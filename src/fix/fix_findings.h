#pragma once
// The fix engine: removes the selected dead definitions from their files, after checking
// that each file may be touched and still holds exactly the text that was analysed.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "report/finding.h"

namespace vestigo {

struct FixOutcome {
    std::vector<Finding> removed;  // sorted by path, then name (stable)
    std::vector<std::string> skipped;
    std::size_t files_changed = 0;
    bool dry_run = false;
};

/// Fails only when a file could not be written; every other problem is a skipped entry.
/// Files are read, checked and cut on `threads` workers (0: one per logical processor) and
/// written one after the other in path order on the calling thread.
Result<FixOutcome> fix_findings(const std::filesystem::path& root, std::vector<Finding> findings, bool dry_run,
                                const std::map<std::string, std::string>& content_hashes, unsigned threads = 0);

}  // namespace vestigo
