#pragma once
// The fix engine: removes the selected dead definitions from their files, after checking
// that each file may be touched and still holds exactly the text that was analysed.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "finding/cross_file_uses.h"
#include "base/error.h"
#include "finding/finding.h"

namespace vestigo {

/// An import that a fix removed because its cuts took the name's last use in the file.
struct RemovedImport {
    std::string path;  // as the findings name the file
    std::string name;  // the name the import bound
};

struct FixOutcome {
    std::vector<Finding> removed;  // sorted by path, then name (stable)
    std::vector<RemovedImport> removed_imports;  // by path, then in text order
    std::vector<std::string> skipped;
    std::size_t files_changed = 0;
    bool dry_run = false;
    /// Set when a file could not be written ("failed to write P: reason"): the run stopped
    /// there, and `removed` and `files_changed` tell what the files written before it lost.
    std::optional<Error> failure;
};

/// Every problem but a failed write is a skipped entry; a failed write ends the run and is
/// the outcome's `failure`. Files are read, checked and cut on `threads` workers (0: one per
/// logical processor) and written one after the other in path order on the calling thread.
/// Every file is reached from the root one folder at a time, never through a link. With
/// `uses` (what the files of the analysed tree take from each other), the module-level
/// imports that the cuts leave unused go too (remove_orphaned_imports).
FixOutcome fix_findings(const std::filesystem::path& root, std::vector<Finding> findings, bool dry_run,
                        const std::map<std::string, std::string>& content_hashes, unsigned threads = 0,
                        const CrossFileUses* uses = nullptr);

}  // namespace vestigo
