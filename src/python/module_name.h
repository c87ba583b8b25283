#pragma once
// Where a file of a run sits, as reports name it: its path relative to the root, and the
// dotted name Python would import it by. Apart from loading, so that code needing only the
// names (fix reading the files that failed to parse) does not pull in the analysis.

#include <filesystem>
#include <string>

namespace vestigo {

/// `path` relative to `root` (component-wise; the whole path when it is not below the
/// root), as lossy UTF-8 with "/" separators. When `path` is `root`, the file's own name.
std::string relative_path_text(const std::filesystem::path& root, const std::filesystem::path& path);

/// The dotted module name of `path` below `root`: the normal components of the relative
/// path joined with ".", a final ".py" dropped and a final "__init__" removed. So
/// pkg/sub/mod.py is "pkg.sub.mod", pkg/__init__.py is "pkg", and an __init__.py in the
/// root itself is "". When `path` is `root`, the file's name without ".py".
std::string module_name_for(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace vestigo
