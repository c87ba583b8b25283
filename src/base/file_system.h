#pragma once
// The operating-system file services the rest of the program needs, behind one small
// interface. Errors carry the system's reason only ("No such file or directory"); the
// caller wraps them with what it was doing and the path it was doing it to.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"

namespace vestigo {

enum class FileType { Regular, Directory, Symlink, Other };

struct FileMetadata {
    FileType type = FileType::Other;
    std::uint64_t size = 0;  // in bytes; for a link, the length of its target text
};

/// Metadata of the entry itself; a symbolic link is reported as FileType::Symlink.
Result<FileMetadata> symlink_metadata(const std::filesystem::path& path);

/// Metadata of what `path` finally names, following symbolic links.
Result<FileMetadata> follow_metadata(const std::filesystem::path& path);

/// The whole content of the file, as bytes. Follows links.
Result<std::string> read_file(const std::filesystem::path& path);

/// The whole content of `path` when it is a regular file, not a link, of at most
/// `max_bytes` bytes; nothing when it is missing, a link, not a regular file or larger.
/// The tests are made on the opened file itself, so what is read is what was tested, and
/// a file that turns into a pipe meanwhile cannot block the read.
Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

/// The absolute form of `path` with every link, "." and ".." resolved. Fails when the
/// path does not exist.
Result<std::filesystem::path> canonicalize(const std::filesystem::path& path);

/// The path as UTF-8 text, invalid bytes replaced by U+FFFD, separators as the system
/// writes them.
std::string path_text(const std::filesystem::path& path);

/// The system's text for an errno value.
std::string system_reason(int error_number);

}  // namespace vestigo
