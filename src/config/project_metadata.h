#pragma once
// What a project's own metadata files at the analysis root say about code run from
// outside: the entry points its packaging declares (console scripts, plugins), and how
// its test runner names the tests it collects. Read once per run; a file that is missing
// or unreadable says nothing, and a malformed entry is skipped with one warning.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vestigo {

/// pytest's collection settings, its defaults until the project sets them. Each entry is a
/// glob (files) or a prefix or glob (classes, functions), as pytest reads them.
struct TestNaming {
    std::vector<std::string> python_files{"test_*.py", "*_test.py"};
    std::vector<std::string> python_classes{"Test"};
    std::vector<std::string> python_functions{"test"};
};

struct ProjectMetadata {
    /// The objects and modules packaging names, as "module:object" or "module" texts
    /// ("pkg.cli:main", "pkg.plugins:Plugin.hook", "pkg.ext").
    std::vector<std::string> entry_points;
    TestNaming test_naming;
    /// One line each, without the "warning: " in front.
    std::vector<std::string> warnings;
};

/// Reads pyproject.toml (`[project.scripts]`, `[project.gui-scripts]`,
/// `[project.entry-points.*]`, `[tool.poetry.scripts]`, `[tool.poetry.plugins.*]`,
/// `[tool.pytest.ini_options]`), setup.cfg (`[options.entry_points]`, `[tool:pytest]`),
/// setup.py (a literal `entry_points=` of `setup(...)`), pytest.ini and tox.ini
/// (`[pytest]`) in `root`.
ProjectMetadata read_project_metadata(const std::filesystem::path& root);

/// The "module:object" text of an entry point's value (`pkg.cli:main`, `pkg.mod`, with
/// any `[extras]` dropped and blanks trimmed), or "" when the value names no module.
std::string entry_point_target(std::string_view value);

/// Whether a pytest name pattern accepts `name`: a glob when it holds `*`, `?` or `[`,
/// else a prefix.
bool pytest_name_matches(std::string_view pattern, std::string_view name);

/// The entry values of an INI-style entry-point text: every `name = value` line.
std::vector<std::pair<std::string, std::string>> entry_point_lines(std::string_view text);

}  // namespace vestigo
