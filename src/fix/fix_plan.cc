#include <algorithm>
#include <map>

#include "base/file_system.h"
#include "base/sha256.h"
#include "fix/fix_findings.h"
#include "fix/removal_edits.h"
#include "fix/safe_write.h"
#include "fix/source_file.h"
#include "python/parser.h"

namespace vestigo {
namespace {

/// The checks a file must pass before it may be edited, in order; the first failure is
/// the message that skips it. On success `text` and `target` hold what was read and where.
bool check_file(const std::filesystem::path& root, const std::string& path,
                const std::map<std::string, std::string>& content_hashes, std::string& text,
                std::filesystem::path& target, std::vector<std::string>& skipped) {
    Result<std::filesystem::path> resolved = resolve_within_root(root, path);
    if (!resolved.ok()) {
        skipped.push_back(path + ": path rejected (" + resolved.error().render() + ")");
        return false;
    }
    target = std::move(resolved).value();
    // Resolution follows links, so the entry the analysis read is checked as well: a file
    // replaced by a link, even one into the root, is not what was analysed.
    if (is_symlink_entry(target) || is_symlink_entry(join_within_root(root, path))) {
        skipped.push_back(path + ": refusing symlink");
        return false;
    }
    Result<std::string> read = read_utf8_file(target);
    if (!read.ok()) {
        skipped.push_back(path + ": read failed (" + read.error().render() + ")");
        return false;
    }
    text = std::move(read).value();
    auto hash = content_hashes.find(path);
    if (hash == content_hashes.end()) {
        skipped.push_back(path + ": no content hash from analysis");
        return false;
    }
    if (hash->second != sha256_hex(text)) {
        skipped.push_back(path + ": content changed since analysis (hash mismatch); re-run find");
        return false;
    }
    return true;
}

/// Whether `text` is still a valid Python module.
bool parses(std::string_view text) { return std::holds_alternative<py::ParsedModule>(py::parse_module(text)); }

}  // namespace

Result<FixOutcome> fix_findings(const std::filesystem::path& root, const std::vector<Finding>& findings,
                                bool dry_run, const std::map<std::string, std::string>& content_hashes) {
    FixOutcome outcome;
    outcome.dry_run = dry_run;
    // A single file analysed as the root names its findings by the file's own name, so they
    // resolve against the folder that holds it.
    std::error_code type_error;
    const std::filesystem::path base =
        std::filesystem::is_regular_file(root, type_error) ? root.parent_path() : root;

    // Files are handled in path order so that runs are reproducible.
    std::map<std::string, std::vector<Finding>> groups;
    for (const Finding& finding : findings)
        if (finding.fixable) groups[finding.path].push_back(finding);

    for (const auto& [path, group] : groups) {
        std::string text;
        std::filesystem::path target;
        if (!check_file(base, path, content_hashes, text, target, outcome.skipped)) continue;

        FileRemoval removal = remove_definitions(text, path, group, outcome.skipped);
        if (removal.text == text || removal.removed.empty()) continue;  // tidying alone is no reason to write
        // The cuts are made to keep the file valid; this makes sure of it, so that no run
        // (a dry one included) ever counts or writes a file that no longer parses.
        if (!parses(removal.text)) {
            outcome.skipped.push_back(path + ": edit would leave invalid Python; file left unchanged");
            continue;
        }

        if (!dry_run) {
            Status written = write_file_atomically(target, removal.text);
            if (!written.ok()) return std::move(written).error().wrap("failed to write " + path_text(target));
        }
        outcome.removed.insert(outcome.removed.end(), removal.removed.begin(), removal.removed.end());
        ++outcome.files_changed;
    }

    std::stable_sort(outcome.removed.begin(), outcome.removed.end(), [](const Finding& a, const Finding& b) {
        if (a.path != b.path) return a.path < b.path;
        return a.name < b.name;
    });
    return outcome;
}

}  // namespace vestigo
