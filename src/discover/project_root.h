#pragma once
// Where a project starts. A path given below the top of a project (a package folder, one
// module) is analysed as part of the whole project: what the other files use stays alive,
// and the project's own settings apply.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vestigo {

/// The names whose presence marks a folder as the top of a project.
inline constexpr std::string_view PROJECT_MARKERS[] = {"vestigo.toml", "pyproject.toml", "setup.py", "setup.cfg",
                                                       ".git"};

/// The nearest folder, `folder` itself first and then each of its ancestors, that holds one
/// of PROJECT_MARKERS (of any type: a worktree's .git is a file); nothing when none does.
std::optional<std::filesystem::path> find_project_root(const std::filesystem::path& folder);

/// Whether `path`, or a folder between `project` and it, is ignored by the ignore files in
/// force there (.gitignore inside a git work tree, .ignore, the repository's info/exclude),
/// as the walk of `project` would judge it. Both paths are absolute and normalised, `path`
/// below `project`. Such a path is no part of the project: a library folder that a
/// version-managed tree around it ignores (an interpreter's installed packages below a
/// tool's checkout) would otherwise yield nothing at all.
bool ignored_in_project(const std::filesystem::path& project, const std::filesystem::path& path);

}  // namespace vestigo
