#pragma once
// Chooses the Python files one analysis reads: a walk from the root that honours ignore
// files and does not follow links, then the name, exclude, safety and count filters.
//
// Only ignore files prune the walk (.gitignore inside git work trees, .ignore everywhere,
// the repository's info/exclude, also from the root's ancestor folders); the skipped tool
// folders and the exclude patterns drop single files. Links are counted, never followed.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/error.h"
#include "config/settings.h"

namespace vestigo {

/// The sorted list (discover::path_less) of .py files below `root` (or `root` itself when
/// it is a file). Prints its warnings (oversized files, links, the file limit) on standard
/// error. Fails with the walker's error when the root or a directory below it cannot be
/// listed.
Result<std::vector<std::filesystem::path>> discover_files(const std::filesystem::path& root,
                                                          const Settings& settings);

/// As above, writing the warning lines to `warnings` instead of standard error.
Result<std::vector<std::filesystem::path>> discover_files(const std::filesystem::path& root,
                                                          const Settings& settings,
                                                          std::FILE* warnings);

/// The same files handed to `found` one at a time with their sizes as the walk saw them,
/// in the same sorted order, while the walk goes on, so that a caller can start on them
/// early. `no_more_files`, when given, is called as soon as no further file can be found:
/// the walk may go on for a while after it, in the skipped folders, to count their links.
/// The warnings are written when the walk ends. On failure, the files already handed over
/// are not taken back.
using FoundFile = std::function<void(std::filesystem::path&& path, std::uint64_t bytes)>;
Status discover_each(const std::filesystem::path& root, const Settings& settings, std::FILE* warnings,
                     const FoundFile& found, const std::function<void()>& no_more_files = {});

}  // namespace vestigo
