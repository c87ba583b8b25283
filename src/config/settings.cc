#include "config/settings.h"

#include <string>

#include "base/file_system.h"
#include "base/utf8.h"
#include "config/settings_toml.h"

namespace vestigo {
namespace {

// Reads a whole settings file as UTF-8. The error carries only the system's or the
// decoder's own text: the user named the file or it has a fixed name in the folder.
Result<std::string> read_text_file(const std::filesystem::path& path) {
    Result<std::string> bytes = read_file(path);
    if (bytes.ok() && !is_valid_utf8(bytes.value())) return Error("stream did not contain valid UTF-8");
    return bytes;
}

bool is_regular_file_followed(const std::filesystem::path& path) {
    const Result<FileMetadata> metadata = follow_metadata(path);
    return metadata.ok() && metadata.value().type == FileType::Regular;  // errors mean "no"
}

Result<Settings> settings_from_file(const std::filesystem::path& path) {
    Result<std::string> text = read_text_file(path);
    if (!text.ok()) return std::move(text).error();
    return settings_from_toml(text.value());
}

}  // namespace

Result<Settings> load_settings(const std::filesystem::path& folder,
                               const std::optional<std::filesystem::path>& explicit_file) {
    if (explicit_file) return settings_from_file(*explicit_file);

    const std::filesystem::path dedicated = folder / "vestigo.toml";
    if (is_regular_file_followed(dedicated)) return settings_from_file(dedicated);

    const std::filesystem::path pyproject = folder / "pyproject.toml";
    if (is_regular_file_followed(pyproject)) {
        // A pyproject.toml belongs to the whole project; it is ours only when it names our
        // table, and one that cannot even be read is somebody else's problem.
        Result<std::string> text = read_text_file(pyproject);
        if (text.ok() && text.value().find("[tool.vestigo]") != std::string::npos)
            return settings_from_toml(text.value());
    }
    return Settings{};
}

}  // namespace vestigo
