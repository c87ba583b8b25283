#pragma once
// The per-file tests of discovery, in the order they run: the extension, the skipped tool
// and environment folders, the configured exclude patterns, and the size and type guard.
// Also the order of the final list.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vestigo::discover {

/// True when the text after the last "." of `name` is exactly "py" (a name whose only "."
/// is its first character has no extension).
bool has_py_extension(std::string_view name);

/// True when `name` is one of the 15 tool, cache and environment folder names ("env",
/// "venv", ".git", "build", "node_modules", ...).
bool is_skipped_name(std::string_view name);

/// True when a "/"-separated component of `rel` is one of those names.
bool has_skipped_component(std::string_view rel);

/// True when one of `patterns` excludes the file: the wildcard matcher on the relative or
/// the full text, or, for a pattern "**/R", R's folder part occurring as whole components
/// of the relative text ("**/gen" takes "a/gen/x.py", not "agenda/x.py").
bool is_excluded(const std::vector<std::string>& patterns, std::string_view rel_text,
                 std::string_view full_text);

/// Whether the entry at `name` (relative to the open folder `dir_fd`, or a path when
/// `dir_fd` is -1) is a regular file of at most MAX_FILE_BYTES bytes; links are not
/// followed. Fails when its metadata cannot be read. `*is_link` tells whether a false
/// answer came from a symbolic link, `*is_other` (when given) whether from an entry that is
/// neither a link nor a regular file (a FIFO, a socket, a device); `*bytes`, when asked
/// for, the entry's size.
Result<bool> is_safe_file_at(int dir_fd, const std::string& name, bool* is_link, bool* is_other = nullptr,
                             std::uint64_t* bytes = nullptr);

/// is_safe_file_at for a path.
Result<bool> is_safe_file(const std::string& path);

/// Path order: component by component, each byte-wise; a path that is a leading part of
/// another comes first (so "a/b.py" < "a-b.py").
bool path_less(std::string_view a, std::string_view b);

}  // namespace vestigo::discover
