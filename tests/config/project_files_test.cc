/*
 * Checks how dependency names are taken from a project's packaging files. One test covers a single
 * requirement line, the other whole folders, where the order of the names found matters as well.
 */
#include "config/project_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

TEST(ProjectFiles, RequirementNames) {
    // Names are lower-cased, "-" and "." become "_", and the text is cut at the extras, version or
    // marker: "Flask-Login[extra]==0.6" gives "flask_login". Comments, options and blank lines
    // give an empty name.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"Django>=4.2", "django"},
        {"  zope.interface ; python_version < '3.12'", "zope_interface"},
        {"Flask-Login[extra]==0.6", "flask_login"},
        {"# a comment", ""},
        {"-r base.txt", ""},
        {"--index-url https://x", ""},
        {"", ""},
    };
    for (const auto& [line, name] : cases) EXPECT_EQ(requirement_name(line), name) << line;
}

TEST(ProjectFiles, ReadsEveryDeclarationAndIgnoresBrokenFiles) {
    TempTree tree;
    // Left out of the result are Poetry's python entry, the include-group table and
    // docs/notes.txt, which is not a requirements file. asv.conf.json counts as a dependency on
    // asv by being there.
    tree.file("pyproject.toml",
              "[project]\ndependencies = ['click>=8']\n[project.optional-dependencies]\ndocs = ['Sphinx']\n"
              "[dependency-groups]\ndev = ['pytest', {include-group = 'x'}]\n"
              "[tool.poetry.dependencies]\npython = '^3.9'\nCelery = '*'\n")
        .file("setup.cfg", "[options]\ninstall_requires =\n    requests\n[options.extras_require]\nweb =\n    gunicorn\n")
        .file("requirements-dev.txt", "alembic\n")
        .file("docs/requirements.txt", "sphinx-rtd-theme\n")
        .file("docs/notes.txt", "numpy\n")
        .file("asv.conf.json", "{}");
    const ProjectFacts facts = read_project_facts(tree.root());
    const std::vector<std::string> expected{"click",   "sphinx",   "pytest",  "celery",          "requests",
                                            "gunicorn", "alembic", "sphinx_rtd_theme", "asv"};
    EXPECT_EQ(facts.dependencies, expected);

    TempTree broken;
    // The unclosed table header spoils pyproject.toml alone; requirements.txt is still read.
    broken.file("pyproject.toml", "[project\ndependencies = ['django']\n").file("requirements.txt", "flask\n");
    EXPECT_EQ(read_project_facts(broken.root()).dependencies, std::vector<std::string>{"flask"});
    EXPECT_TRUE(read_project_facts(broken.root() / "missing").dependencies.empty());
}

}  // namespace
}  // namespace vestigo
