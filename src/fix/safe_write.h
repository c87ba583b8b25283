#pragma once
// The file-system guards of the fix engine. Finding paths come from the analysis, but the
// tree may hold symbolic links and may change between analysis and fix, so every path is
// checked lexically, resolved inside the analysis root, and every file is replaced through
// a temporary file beside it and a rename, never written in place or through a link.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vestigo {

/// True when `finding_path` is a non-empty relative path with no root, no drive or share
/// prefix, no ".." component and no NUL. "." components are allowed.
bool is_safe_relative_path(std::string_view finding_path);

/// The file to read and write for `finding_path` below `root`: its canonical path when it
/// exists, else the root joined with it. Fails with "path escapes analysis root or is
/// invalid: P", "path resolves outside analysis root: P", "symlink path escapes analysis
/// root: P" or the system's message when canonicalising an existing target fails.
Result<std::filesystem::path> resolve_within_root(const std::filesystem::path& root,
                                                  std::string_view finding_path);

/// The (canonical) root joined with `finding_path`, without resolving any link: the entry
/// the analysis read. Expects a path that passed is_safe_relative_path.
std::filesystem::path join_within_root(const std::filesystem::path& root, std::string_view finding_path);

/// `path` with every link resolved, or `path` itself when that fails: the form of the
/// root the two functions above compare against.
std::filesystem::path canonical_or_self(const std::filesystem::path& path);

/// The same two functions for a root already passed through canonical_or_self(), so that
/// a fix of many files resolves the root once instead of twice per file.
Result<std::filesystem::path> resolve_within_canonical_root(const std::filesystem::path& canonical_root,
                                                            std::string_view finding_path);
std::filesystem::path join_within_canonical_root(const std::filesystem::path& canonical_root,
                                                 std::string_view finding_path);

/// The root joined with `finding_path` when every entry on the way below the root is a
/// folder and the last one a regular file, none of them a symbolic link. For a root that
/// is canonical, that path is then what resolve_within_canonical_root() gives, and neither
/// it nor the entry the analysis read is a link. Nothing when `finding_path` fails
/// is_safe_relative_path, names nothing below the root, or meets any other kind of entry
/// or one whose metadata cannot be read: the general functions then decide.
std::optional<std::filesystem::path> plain_file_below(const std::filesystem::path& canonical_root,
                                                      std::string_view finding_path);

/// True when the entry itself (not following it) is a symbolic link; false when it is not
/// or its metadata cannot be read.
bool is_symlink_entry(const std::filesystem::path& path);

/// "NAME.vestigo.tmp" beside `target` ("vestigo" when it has no file name, "." as directory
/// when it has none).
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

/// Replaces the content of `path` with `text`: refuses a symbolic link ("refusing to write
/// through symlink: P"), removes a stale temporary file, writes and flushes the temporary
/// file with the target's permission bits, then renames it over the target. On failure the
/// target is unchanged, no temporary file remains, and the system's message is returned.
Status write_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace vestigo
