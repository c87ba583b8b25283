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

}  // namespace vestigo
