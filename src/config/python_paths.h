#pragma once
// The `python_paths` setting: folders of outside Python code, named relative to the
// analysed folder or absolutely. A wrong entry fails the command before any analysis: a
// typo there would otherwise quietly make every outside base unknown.

#include <filesystem>
#include <vector>

#include "base/error.h"
#include "config/settings.h"

namespace vestigo {

/// The folders `settings.python_paths` names, in order, each joined to `folder` (the
/// analysed folder, or the folder of a single analysed file) unless absolute. Empty when
/// the setting is absent or empty.
std::vector<std::filesystem::path> python_path_folders(const Settings& settings, const std::filesystem::path& folder);

/// Fails with "python_paths: `ENTRY` does not exist" or "python_paths: `ENTRY` is not a
/// folder" for the first entry that is no folder (links followed), ENTRY as written.
Status check_python_paths(const Settings& settings, const std::filesystem::path& folder);

}  // namespace vestigo
