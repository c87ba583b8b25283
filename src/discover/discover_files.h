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
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/settings.h"

namespace vestigo {

/// The sorted list (discover::path_less) of .py files below `root` (or `root` itself when
/// it is a file). Prints its warnings (oversized files, links, the file limit) on standard
/// error. Fails with the walker's error when the root cannot be listed; a folder below it
/// that cannot be listed is passed over and named in one warning.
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

/// The Python files the walk met and did not hand over, for a caller that must not rely on
/// what no file it saw uses (fix): they may still import the analysed code. Files that the
/// ignore files or `exclude` leave out are not among them: the user chose not to have them.
struct LeftOutFiles {
    struct File {
        std::string rel;  // below the root, "/"-separated
        std::string why;  // "in a skipped folder", "a symbolic link", ...
    };
    std::vector<File> files;
    /// Folders below the root that could not be listed, with the system's reason: what they
    /// hold is unknown.
    std::vector<File> unreadable_folders;
};

/// Folders a caller wants found on the same walk, by name (files of other kinds that a
/// framework reads from folders of known names, such as templates).
struct NamedFolders {
    std::span<const std::string_view> names;
    /// Those met outside skipped and ignored folders, relative to the root ("/"-separated),
    /// in walk order. Complete once no_more_files has been called.
    std::vector<std::string> found;
};

/// With `left_out`, the walk does not stop at the file limit: the files after it are
/// listed there, as are the files below skipped folders, links, oversized files and
/// entries that are not regular files. With `named_folders`, the folders of those names
/// are listed too.
Status discover_each(const std::filesystem::path& root, const Settings& settings, std::FILE* warnings,
                     const FoundFile& found, const std::function<void()>& no_more_files = {},
                     LeftOutFiles* left_out = nullptr, NamedFolders* named_folders = nullptr);

}  // namespace vestigo
