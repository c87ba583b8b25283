#pragma once
// A depth-first walk of a folder tree that honours ignore files (see ignore_stack.h) and
// never follows symbolic links below the root. Each folder is opened once, relative to its
// parent, and its entries are visited in byte order of their names, so the walk yields
// paths in component order (discover::path_less); the entry type comes from the listing,
// so no entry is stat'ed unless the file system leaves its type unknown.
// An ignored folder is not entered; an ignored entry is not reported.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vestigo::discover {

enum class EntryKind { File, Directory, Symlink, Other };

struct WalkEntry {
    EntryKind kind;
    std::string_view name;  // the entry's own name
    std::string_view rel;   // path below the root, "/"-separated; empty for a file root
    int dir_fd;             // descriptor of the containing folder, or -1 (use `rel` from the root)
};

struct WalkOptions {
    /// Files and other non-folder, non-link entries whose name fails this test are dropped
    /// before any ignore rule is tried (it only saves work: the caller would drop them).
    std::function<bool(std::string_view name)> keep_file_name;

    /// Folders whose name passes this test are entered after the other entries of their
    /// parent folder, for callers that take nothing from below them but counts: a large
    /// folder of that kind (an installed environment, say) then no longer holds back the
    /// entries that follow it. The walk still ends as a walk in byte order would: when it
    /// fails or is ended at a later entry, the deferred folders before that point are
    /// walked first, and a failure in one of them is the one reported. Entries in them may
    /// thus be visited after the visitor ended the walk; ending it from inside one of them
    /// ends the walk at once.
    std::function<bool(std::string_view name)> defer_folder;

    /// Whether files and other entries that are neither folders nor links are visited
    /// below a deferred folder. A caller that keeps no file from there says no: the walk
    /// then drops them as it lists a folder (after noting its ignore files).
    bool visit_files_below_deferred = true;

    /// When set (and files below deferred folders are not visited), counts the files below
    /// them whose name passes keep_file_name: what the walk left out, for the caller to say.
    std::size_t* dropped_below_deferred = nullptr;

    /// When set, also hands each of those files to it, by its path below the root.
    std::function<void(std::string_view rel)> dropped_file;

    /// When set, a folder below the root that cannot be opened or listed is handed to it,
    /// with the system's reason, and passed over: the walk goes on with its siblings.
    /// Unset, the walk fails there. A root that cannot be listed always fails the walk.
    std::function<void(std::string_view rel, std::string_view reason)> unreadable_folder;

    /// Called once, when files are not visited below deferred folders, as soon as the walk
    /// has nothing left but the root's deferred folders: no file or other entry that is
    /// neither a folder nor a link is visited after it. Not called when the walk fails or
    /// is ended before that point.
    std::function<void()> files_done;
};

/// Called for every entry that is not ignored, folders (not the root) before their
/// content. Returning false ends the walk early (without error).
using WalkVisitor = std::function<bool(const WalkEntry&)>;

/// Walks `root`. A root that is not a folder is reported as one entry with an empty `rel`.
/// Fails with "cannot read directory {path}: {reason}" when the root or (unless
/// unreadable_folder is set) a folder below it cannot be opened or listed, or
/// "cannot access {path}: {reason}" when the root is missing.
Status walk(const std::string& root, const WalkOptions& options, const WalkVisitor& visit);

}  // namespace vestigo::discover
