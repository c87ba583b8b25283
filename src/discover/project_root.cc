/*
 * Climbs parent folders to find a marker, and goes the other way to judge a path: from the project
 * down, one component at a time, loading ignore files into a fresh IgnoreStack on each call.
 */
#include "discover/project_root.h"

#include <system_error>

#include "discover/ignore_stack.h"

namespace vestigo {

std::optional<std::filesystem::path> find_project_root(const std::filesystem::path& folder) {
    std::filesystem::path at = folder;
    for (;;) {
        for (std::string_view marker : PROJECT_MARKERS) {
            std::error_code ec;
            // A link counts as present whatever it points to: it was put there to say so.
            if (std::filesystem::exists(std::filesystem::symlink_status(at / marker, ec))) return at;
        }
        std::filesystem::path parent = at.parent_path();
        // The parent of "/" is "/" itself, and a one-name relative path has an empty parent;
        // either ends the climb.
        if (parent.empty() || parent == at) return std::nullopt;
        at = std::move(parent);
    }
}

bool ignored_in_project(const std::filesystem::path& project, const std::filesystem::path& path) {
    const std::filesystem::path relative = path.lexically_relative(project);
    if (relative.empty() || *relative.begin() == "..") return false;
    discover::IgnoreStack stack(project.string());
    const auto enter = [&](const std::filesystem::path& folder) {
        std::error_code ec;
        discover::FolderMarks marks;
        marks.git = std::filesystem::exists(std::filesystem::symlink_status(folder / ".git", ec));
        marks.gitignore = std::filesystem::exists(std::filesystem::symlink_status(folder / ".gitignore", ec));
        marks.ignore = std::filesystem::exists(std::filesystem::symlink_status(folder / ".ignore", ec));
        stack.push(-1, folder.string(), marks);
    };
    std::filesystem::path at = project;
    // The stack's constructor reads only folders above the project, so the project's own ignore
    // files are loaded here.
    enter(at);
    for (const std::filesystem::path& component : relative) {
        at /= component;
        std::error_code ec;
        const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(at, ec));
        // Tested before entering, so a folder's own rules cannot judge it, and a "!" rule below an
        // ignored folder is never read. For a/b.py, "a" is tested first.
        if (stack.ignored(at.string(), folder)) return true;
        if (!folder) break;
        enter(at);
    }
    return false;
}

}  // namespace vestigo
