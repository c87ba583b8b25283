#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "base/file_system.h"
#include "base/limits.h"
#include "base/utf8.h"
#include "base/parallel_map.h"
#include "base/sha256.h"
#include "fix/fix_findings.h"
#include "fix/anchored_file.h"
#include "fix/file_replace.h"
#include "fix/orphaned_imports.h"
#include "fix/removal_edits.h"
#include "fix/safe_write.h"

namespace vestigo {
namespace {

/// The checks a file must pass before it may be edited, in order; the first failure is
/// the message that skips it. On success `text` and `identity` hold what was read and
/// which file it was read from.
bool check_file(int root_fd, const std::string& path, const std::map<std::string, std::string>& content_hashes,
                std::string& text, FileIdentity& identity, std::vector<std::string>& skipped) {
    if (!is_safe_relative_path(path)) {
        skipped.push_back(path + ": path rejected (path escapes analysis root or is invalid: " + path + ")");
        return false;
    }
    const auto refuse = [&](const Error& error) {
        if (error.message() == LINK_REFUSAL) {
            skipped.push_back(path + ": refusing symlink");
        } else {
            skipped.push_back(path + ": read failed (" + error.render() + ")");
        }
        return false;
    };
    Result<FolderEntry> entry = open_folder_of(root_fd, path);
    if (!entry.ok()) return refuse(entry.error());
    Result<OpenedFile> file = open_regular_in(entry.value().folder.get(), entry.value().name);
    if (!file.ok()) return refuse(file.error());
    // Analysis never accepts more, so a bigger file cannot be the analysed one.
    Result<std::string> read = read_whole(file.value().fd.get(), MAX_FILE_BYTES);
    if (read.ok() && !is_valid_utf8(read.value())) read = Error("stream did not contain valid UTF-8");
    if (!read.ok()) return refuse(read.error());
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
    // Checked in a dry run too, so that it shows what a real one would do.
    if (std::optional<std::string> refusal = replacement_refusal(file.value().info, ::geteuid())) {
        skipped.push_back(path + ": left unchanged, " + *refusal);
        return false;
    }
    identity = FileIdentity::of(file.value().info);
    return true;
}

// What one file comes to: worked out on a worker, written (or not) on the calling thread.
struct FileWork {
    std::string path;
    std::vector<std::string> skipped;  // in the order the serial checks would give them
    FileIdentity identity;  // of the file `original` was read from
    std::string original;  // the text that was checked and cut
    FileRemoval removal;
    std::vector<std::string> imports;  // the names whose imports the cuts orphaned and took
    bool write = false;  // the edit removes something and leaves valid Python
};

FileWork work_out_file(int root_fd, const std::string& path, std::vector<Finding> group,
                       const std::map<std::string, std::string>& content_hashes, const CrossFileUses* uses) {
    FileWork work;
    work.path = path;
    if (!check_file(root_fd, path, content_hashes, work.original, work.identity, work.skipped)) return work;
    work.removal = remove_definitions(work.original, path, group, work.skipped);
    // Tidying alone is no reason to write.
    if (work.removal.text == work.original || work.removal.removed.empty()) return work;
    if (uses) {
        ImportTidying tidied = remove_orphaned_imports(work.original, work.removal.text, path, *uses);
        if (!tidied.names.empty()) {
            // Only a text that parses comes back changed.
            work.removal.text = std::move(tidied.text);
            work.removal.known_valid = true;
            work.imports = std::move(tidied.names);
        }
    }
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

FixOutcome fix_findings(const std::filesystem::path& root, std::vector<Finding> findings, bool dry_run,
                        const std::map<std::string, std::string>& content_hashes, unsigned threads,
                        const CrossFileUses* uses) {
    FixOutcome outcome;
    outcome.dry_run = dry_run;
    // A single file analysed as the root names its findings by the file's own name, so they
    // resolve against the folder that holds it.
    std::error_code type_error;
    const std::filesystem::path base =
        std::filesystem::is_regular_file(root, type_error) ? root.parent_path() : root;
    const std::filesystem::path canonical_base = canonical_or_self(base);
    const UniqueFd root_fd(::open(canonical_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd.valid()) {
        outcome.failure = Error(system_reason(errno)).wrap("cannot open " + path_text(canonical_base));
        return outcome;
    }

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
            return work_out_file(root_fd.get(), path, std::move(group), content_hashes, uses);
        },
        [&](std::size_t, FileWork&& work) {
            if (failure) return;
            std::move(work.skipped.begin(), work.skipped.end(), std::back_inserter(outcome.skipped));
            if (!work.write) return;
            if (!dry_run) {
                // The file was checked on a worker, perhaps while earlier files were still
                // being written; it is reached again from the root and compared once more,
                // last of all just before it is replaced.
                const auto fail = [&](const std::string& reason) {
                    failure = Error(reason).wrap("failed to write " +
                                                 path_text(join_within_canonical_root(canonical_base, work.path)));
                    failed.store(true, std::memory_order_relaxed);
                };
                Result<FolderEntry> entry = open_folder_of(root_fd.get(), work.path);
                if (!entry.ok()) {
                    if (entry.error().message() == LINK_REFUSAL) {
                        outcome.skipped.push_back(work.path + ": refusing symlink");
                    } else {
                        outcome.skipped.push_back(work.path + ": read failed (" + entry.error().render() + ")");
                    }
                    return;
                }
                const Replacement replaced = replace_checked_file(entry.value().folder.get(), entry.value().name,
                                                                  work.identity, work.original, work.removal.text);
                if (replaced.outcome == Replacement::Outcome::Skipped) {
                    outcome.skipped.push_back(work.path + ": " + replaced.message);
                    return;
                }
                if (replaced.outcome == Replacement::Outcome::Failed) {
                    fail(replaced.message);
                    return;
                }
            }
            // Files come in path order, so sorting each file's findings by name sorts the list.
            // A file removes no more findings than it had, so they fit where its group was.
            std::vector<Finding>& removed = work.removal.removed;
            std::stable_sort(removed.begin(), removed.end(),
                             [](const Finding& a, const Finding& b) { return a.name < b.name; });
            for (Finding& finding : removed) findings[kept++] = std::move(finding);
            for (std::string& name : work.imports) outcome.removed_imports.push_back({work.path, std::move(name)});
            ++outcome.files_changed;
        });
    // After a failure the files written before it are still listed: they were changed.
    findings.resize(kept);
    outcome.removed = std::move(findings);
    outcome.failure = std::move(failure);
    return outcome;
}

}  // namespace vestigo
