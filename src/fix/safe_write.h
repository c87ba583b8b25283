#pragma once
// The lexical guard of the fix engine. Finding paths come from the analysis, but a path
// that is absolute, climbs out with "..", or carries a drive prefix or a NUL never names
// a file below the root and is refused before anything is opened. Everything else is
// reached one folder at a time from the root (fix/anchored_file.h).

#include <filesystem>
#include <string_view>

namespace vestigo {

/// True when `finding_path` is a non-empty relative path with no root, no drive or share
/// prefix, no ".." component and no NUL. "." components are allowed.
bool is_safe_relative_path(std::string_view finding_path);

/// `path` with every link resolved, or `path` itself when that fails.
std::filesystem::path canonical_or_self(const std::filesystem::path& path);

/// `canonical_root` joined with the components of `finding_path` ("." and empty ones
/// left out): how a file is named in messages.
std::filesystem::path join_within_canonical_root(const std::filesystem::path& canonical_root,
                                                 std::string_view finding_path);

}  // namespace vestigo
