#pragma once
// Reading one source file for the fix engine: whole, as UTF-8 text, never blocking on
// something that is not a regular file.

#include <filesystem>
#include <string>

#include "base/error.h"

namespace vestigo {

/// The file's bytes. Fails with the system's message, "not a regular file", "file is larger
/// than 5242880 bytes" or "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace vestigo
