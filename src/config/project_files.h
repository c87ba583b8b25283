#pragma once
// What a project's own packaging and test-runner files say about it, as far as the
// analysis needs: which distributions it depends on (so that framework conventions apply
// when the project uses the framework) and which file names its test runner collects.
// These files are read for facts only; a missing or malformed one adds nothing and is no
// error, since the settings of the analysis come from elsewhere.

#include <filesystem>
#include <string>
#include <vector>

namespace vestigo {

struct ProjectFacts {
    /// Distribution names, lower case with "-" and "." read as "_", in the order found
    /// (repeats kept): from pyproject.toml ([project] dependencies and optional
    /// dependencies, [dependency-groups], Poetry's dependency tables), setup.cfg
    /// (install_requires, extras_require), and requirements*.txt at the root and in
    /// requirements/, docs/ and doc/. An `asv.conf.json` at the root counts as "asv".
    std::vector<std::string> dependencies;
    /// The file patterns the project's test runner collects: pytest's `python_files`, from
    /// pytest.ini, pyproject.toml ([tool.pytest.ini_options]), tox.ini ([pytest]) or
    /// setup.cfg ([tool:pytest]), and the `-p`/`--pattern` of a `unittest discover` command
    /// written in pyproject.toml, tox.ini, setup.cfg or a Makefile.
    std::vector<std::string> test_file_patterns;
};

ProjectFacts read_project_facts(const std::filesystem::path& root);

/// The distribution name a requirement line starts with ("Django>=4.2 ; python_version>'3'"
/// gives "django"), or "" for a comment, an option line (`-r`, `-e`, `--index-url`) or a
/// line that names none.
std::string requirement_name(std::string_view line);

}  // namespace vestigo
