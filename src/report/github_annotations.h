#pragma once
// GitHub Actions workflow commands: one "::warning ...::message" line per finding, which
// a workflow run shows as an annotation on the file and line. The values are escaped as
// the runner reads them back: "%", CR and LF everywhere, and ":" and "," in the
// properties, where they would end a value.

#include <filesystem>
#include <string>
#include <string_view>

namespace vestigo {

/// The message part of a workflow command: "%" as "%25", CR as "%0D", LF as "%0A".
std::string github_escape_data(std::string_view text);

/// A property value: as github_escape_data, and ":" as "%3A", "," as "%2C".
std::string github_escape_property(std::string_view text);

/// What goes before a finding's path so that the runner finds the file: the folder the
/// paths are relative to (the root, or the folder holding a root that is a file), written
/// relative to `cwd` with "/" separators and a final "/" when it lies below `cwd` (empty
/// when it is `cwd`), else written whole. Both paths are expected canonical.
std::string github_path_prefix(const std::filesystem::path& root, const std::filesystem::path& cwd);

}  // namespace vestigo
