#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "base/file_system.h"
#include "base/parallel_map.h"
#include "base/sha256.h"
#include "fix/fix_findings.h"
#include "fix/removal_edits.h"
#include "fix/safe_write.h"
#include "fix/source_file.h"

namespace vestigo {
namespace {

/// The folder the finding paths are below: canonical when it could be made so, else as given.
struct CanonicalRoot {
    std::filesystem::path path;
    bool is_canonical = false;
};

/// The checks a file must pass before it may be edited, in order; the first failure is
/// the message that skips it. On success `text` and `target` hold what was read and where.
bool check_file(const CanonicalRoot& root, const std::string& path,
                const std::map<std::string, std::string>& content_hashes, std::string& text,
                std::filesystem::path& target, std::vector<std::string>& skipped) {
    // Most files lie below the root through plain folders; a few metadata reads show it,
    // and then the path checks below would all pass with the joined path as the target.
    std::optional<std::filesystem::path> plain;
    if (root.is_canonical) plain = plain_file_below(root.path, path);
    if (plain) {
        target = std::move(*plain);
    } else {
        Result<std::filesystem::path> resolved = resolve_within_canonical_root(root.path, path);
        if (!resolved.ok()) {
            skipped.push_back(path + ": path rejected (" + resolved.error().render() + ")");
            return false;
        }
        target = std::move(resolved).value();
        // Resolution follows links, so the entry the analysis read is checked as well: a
        // file replaced by a link, even one into the root, is not what was analysed.
        if (is_symlink_entry(target) || is_symlink_entry(join_within_canonical_root(root.path, path))) {
            skipped.push_back(path + ": refusing symlink");
            return false;
        }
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


// What one file comes to: worked out on a worker, written (or not) on the calling thread.
struct FileWork {
    std::string path;
    std::vector<std::string> skipped;  // in the order the serial checks would give them
    std::filesystem::path target;
    std::string original;  // the text that was checked and cut
    FileRemoval removal;
    bool write = false;  // the edit removes something and leaves valid Python
};

FileWork work_out_file(const CanonicalRoot& root, const std::string& path,
                       std::vector<Finding> group, const std::map<std::string, std::string>& content_hashes) {
    FileWork work;
    work.path = path;
    if (!check_file(root, path, content_hashes, work.original, work.target, work.skipped)) return work;
    work.removal = remove_definitions(work.original, path, group, work.skipped);
    // Tidying alone is no reason to write.
    if (work.removal.text == work.original || work.removal.removed.empty()) return work;
    // The cuts are made to keep the file valid; this makes sure of it, so that no run
    // (a dry one included) ever counts or writes a file that no longer parses.
    if (!work.removal.known_valid && !parses_as_python(work.removal.text)) {
        work.skipped.push_back(path + ": edit would leave invalid Python; file left unchanged");
        return work;
    }
    work.write = true;
    return work;
}

}  // namespace

Result<FixOutcome> fix_findings(const std::filesystem::path& root, std::vector<Finding> findings, bool dry_run,
                                const std::map<std::string, std::string>& content_hashes, unsigned threads) {
    FixOutcome outcome;
    outcome.dry_run = dry_run;
    // A single file analysed as the root names its findings by the file's own name, so they
    // resolve against the folder that holds it.
    std::error_code type_error;
    const std::filesystem::path base =
        std::filesystem::is_regular_file(root, type_error) ? root.parent_path() : root;
    // As canonical_or_self() gives it, knowing which of the two it is.
    Result<std::filesystem::path> canonical = canonicalize(base);
    const CanonicalRoot canonical_base{canonical.ok() ? canonical.value() : base, canonical.ok()};

    // Files are handled in path order so that runs are reproducible. A report lists its
    // findings in that order already. What each file had removed is moved back into the front
    // of the same list, which is then the outcome: a fix of a large tree holds one copy of
    // its findings, not one per stage.
    std::erase_if(findings, [](const Finding& finding) { return !finding.fixable; });
    const auto by_path = [](const Finding& a, const Finding& b) { return a.path < b.path; };
    if (!std::is_sorted(findings.begin(), findings.end(), by_path)) {
        std::stable_sort(findings.begin(), findings.end(), by_path);
    }
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // [begin, end) of each file's findings
    for (std::size_t begin = 0, end = 0; begin < findings.size(); begin = end) {
        end = begin + 1;
        while (end < findings.size() && findings[end].path == findings[begin].path) ++end;
        groups.emplace_back(begin, end);
    }

    // Reading, checking, cutting and re-parsing run on the workers; writing and the outcome
    // stay on this thread, file after file in path order. A worker takes its file's findings
    // out of the list and this thread only refills the part before the file it is at, so
    // the two never touch the same entry.
    std::size_t kept = 0;  // findings[0, kept) are the ones removed so far
    std::optional<Error> failure;
    std::atomic<bool> failed{false};  // what the workers read of `failure`
    parallel_for_each_ordered(
        groups.size(), threads,
        [&](std::size_t g) {
            if (failed.load(std::memory_order_relaxed)) return FileWork{};  // a write failed: nothing more is done
            const auto [begin, end] = groups[g];
            const std::string path = findings[begin].path;
            std::vector<Finding> group(std::make_move_iterator(findings.begin() + static_cast<std::ptrdiff_t>(begin)),
                                       std::make_move_iterator(findings.begin() + static_cast<std::ptrdiff_t>(end)));
            return work_out_file(canonical_base, path, std::move(group), content_hashes);
        },
        [&](std::size_t, FileWork&& work) {
            if (failure) return;
            std::move(work.skipped.begin(), work.skipped.end(), std::back_inserter(outcome.skipped));
            if (!work.write) return;
            if (!dry_run) {
                // The file was checked on a worker, perhaps while earlier files were still
                // being written; it is read again just before it is replaced, so that a change
                // since that check is still caught.
                Result<std::string> now = read_utf8_file(work.target);
                if (!now.ok()) {
                    outcome.skipped.push_back(work.path + ": read failed (" + now.error().render() + ")");
                    return;
                }
                if (now.value() != work.original) {
                    outcome.skipped.push_back(work.path + ": content changed since analysis (hash mismatch); re-run find");
                    return;
                }
                Status written = write_file_atomically(work.target, work.removal.text);
                if (!written.ok()) {
                    failure = std::move(written).error().wrap("failed to write " + path_text(work.target));
                    failed.store(true, std::memory_order_relaxed);
                    return;
                }
            }
            // Files come in path order, so sorting each file's findings by name sorts the list.
            // A file removes no more findings than it had, so they fit where its group was.
            std::vector<Finding>& removed = work.removal.removed;
            std::stable_sort(removed.begin(), removed.end(),
                             [](const Finding& a, const Finding& b) { return a.name < b.name; });
            for (Finding& finding : removed) findings[kept++] = std::move(finding);
            ++outcome.files_changed;
        });
    if (failure) return std::move(*failure);
    findings.resize(kept);
    outcome.removed = std::move(findings);
    return outcome;
}

}  // namespace vestigo
