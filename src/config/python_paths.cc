/*
 * Turns the configured python_paths into folder paths and checks that they exist.
 * check_python_paths resolves entries through python_path_folders, so both see the same paths.
 */
#include "config/python_paths.h"

#include <string>

#include "base/file_system.h"

namespace vestigo {
namespace {

// Relative entries are read against the analysed folder; a single analysed file stands in
// its own folder.
std::filesystem::path base_folder(const std::filesystem::path& folder) {
    const Result<FileMetadata> metadata = follow_metadata(folder);
    if (metadata.ok() && metadata.value().type == FileType::Regular) return folder.parent_path();
    return folder;
}

}  // namespace

std::vector<std::filesystem::path> python_path_folders(const Settings& settings, const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> folders;
    // An unset and an empty list both give no folders, without a file system lookup.
    if (!settings.python_paths || settings.python_paths->empty()) return folders;
    const std::filesystem::path base = base_folder(folder);
    for (const std::string& entry : *settings.python_paths) {
        const std::filesystem::path path(entry);
        // Keeps one result per entry, in order; check_python_paths relies on this to pair them by
        // index.
        folders.push_back(path.is_absolute() ? path : base / path);
    }
    return folders;
}

Status check_python_paths(const Settings& settings, const std::filesystem::path& folder) {
    if (!settings.python_paths) return ok_status();
    const std::vector<std::filesystem::path> folders = python_path_folders(settings, folder);
    // Stops at the first bad entry. The message quotes the entry as written in the settings, not
    // the resolved path.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string& entry = (*settings.python_paths)[i];
        const Result<FileMetadata> metadata = follow_metadata(folders[i]);
        if (!metadata.ok()) return Error("python_paths: `" + entry + "` does not exist");
        if (metadata.value().type != FileType::Directory) return Error("python_paths: `" + entry + "` is not a folder");
    }
    return ok_status();
}

}  // namespace vestigo
