#pragma once
// The effective configuration of one command: built once from the defaults and at most
// one settings file, read-only afterwards.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vestigo {

/// One user-defined entry-point rule ([[tool.vestigo.entry_rules]]).
struct EntryRule {
    std::string code;
    std::optional<std::string> description;
    std::vector<std::string> names;
    std::vector<std::string> decorators;
    std::vector<std::string> paths;
};

struct Settings {
    std::uint8_t min_confidence = 70;
    std::vector<std::string> exclude;
    std::vector<std::string> ignore_names;
    std::vector<std::string> entry_modules{"**/cli.py", "**/__main__.py"};
    bool keep_public = false;
    std::vector<std::string> ignore;
    std::vector<std::string> entry_names;
    std::vector<std::string> entry_decorators;
    std::vector<EntryRule> entry_rules;
    std::vector<std::string> alembic_paths{
        "**/versions/*.py",           "**/versions/**/*.py",      "**/alembic/**/*.py",
        "**/migrations/versions/*.py", "**/migrations/**/*.py",
    };
    /// Folders of outside Python code (a standard library, site-packages) read for the
    /// base classes of the tree's classes, relative to the analysed folder or absolute.
    /// Absent: found from a virtual environment in the folder or the python3 on PATH;
    /// empty: none is read.
    std::optional<std::vector<std::string>> python_paths;

    /// Production mode: what the `test_paths` patterns name is test code, whose references
    /// do not count and whose own definitions are not reported, so that code used only
    /// from tests shows as dead.
    bool production = false;
    std::vector<std::string> test_paths{"tests/**", "test/**", "**/test_*.py", "**/*_test.py", "**/conftest.py"};

    // For CI and pre-commit: how a run turns findings into its exit status, and which
    // findings it already knew of.
    /// find (and fix --dry-run) exit with status 3 when they report (would remove) anything.
    bool fail_on_findings = false;
    /// The baseline file; a relative path given in a settings file is resolved against
    /// that file's folder when the file is loaded.
    std::optional<std::filesystem::path> baseline;
};

/// Builds the settings for a command run on `folder` (as typed), reading `explicit_file`
/// when given, else vestigo.toml, else pyproject.toml when its parsed document has a
/// tool.vestigo entry. Fails ("cannot read FILE: reason") on a chosen file that is not a
/// regular file of at most 16 MiB of UTF-8, on a TOML syntax error or a value of the wrong
/// type, or on a `python_paths` entry that is no folder ("python_paths: `ENTRY` does not
/// exist" or "... is not a folder"). Appends "FILE: unknown setting `KEY`" to `warnings`
/// for keys that are no setting.
Result<Settings> load_settings(const std::filesystem::path& folder,
                               const std::optional<std::filesystem::path>& explicit_file,
                               std::vector<std::string>* warnings = nullptr);

}  // namespace vestigo
