#pragma once
// One loaded Python file: where it is, what it is called, its text and its syntax tree.
// The syntax tree and the line table hold views into the text, so the text lives in its
// own heap block that never moves, whatever happens to the SourceModule.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/position.h"
#include "python/line_table.h"
#include "python/module_name.h"
#include "python/parser.h"

namespace vestigo {

struct SourceModule {
    std::filesystem::path path;  // exactly as handed to load_module
    std::string rel_path;        // relative to the root, "/" separators, lossy UTF-8
    std::string module;          // dotted module name (module_name_for)
    std::unique_ptr<const std::string> text;  // the whole file, valid UTF-8, BOM kept
    py::ParsedModule parsed;
    py::LineTable lines;

    std::string_view source() const { return *text; }
    const py::ast::Module& syntax() const { return parsed.module(); }
};

/// Why one discovered file was left out of the analysis, as shown to users: where (the
/// relative path, and for a syntax error the one-based line and column) and what.
struct LoadFailure {
    std::string rel_path;
    std::optional<Position> at;  // zero-based; only for a syntax error
    std::string what;            // "cannot parse: invalid syntax", "cannot load: not valid UTF-8", ...

    /// "pkg/old.py:12:5: cannot parse: invalid syntax", or "pkg/x.py: cannot load: ..."
    /// for a file with no position.
    std::string render() const;
};

/// Loads and parses one discovered file. Fails with "skipping unsafe or oversized file:
/// {path}" when the entry itself is not a regular file (links are not followed) or is larger
/// than MAX_FILE_BYTES; with the system's reason when it cannot be read; with "stream did
/// not contain valid UTF-8"; or with "parse error in {path}: {message} at byte offset {n}".
/// When `root` is itself the file, rel_path is the file's name. Safe to call concurrently.
/// On failure, `failure` (when given) is filled with the form shown to users.
Result<std::unique_ptr<SourceModule>> load_module(const std::filesystem::path& root,
                                                  const std::filesystem::path& path,
                                                  LoadFailure* failure = nullptr);

}  // namespace vestigo
