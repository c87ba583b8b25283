/*
 * Checks what is read from a project's metadata: the entry points it declares and the names pytest
 * collects. Two tests cover the helpers for a single value, and the rest build small project
 * folders and read them whole. Entry points are gathered from several files, whereas pytest
 * settings come from one file.
 */
#include "config/project_metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace vestigo {
namespace {

// The result is "module:object" or just "module", with the blanks and the trailing [extras]
// dropped. An empty string marks a malformed value, and the folder tests below show it turning
// into a warning.
TEST(EntryPointTarget, ReadsModuleAndObject) {
    struct Case {
        const char* value;
        const char* target;
    };
    const Case cases[] = {
        {"pkg.cli:main", "pkg.cli:main"},
        {"  pkg.cli : main  ", "pkg.cli:main"},
        {"pkg.plugins:Plugin.hook", "pkg.plugins:Plugin.hook"},
        {"pkg.gui:run [gui,extra]", "pkg.gui:run"},
        {"pkg.ext", "pkg.ext"},
        // Malformed: no module, a path, two colons, an object that is no name.
        {":main", ""},
        {"bin/tool.py", ""},
        {"pkg:a:b", ""},
        {"pkg.cli:", ""},
        {"pkg..cli:main", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(entry_point_target(c.value), c.target);
    }
}

// A pattern without glob characters is a case-sensitive prefix, so "test" accepts "testParse" but
// not "Test". With glob characters it has to match the whole name, which is why "test_*.py"
// refuses "xtest_a.py".
TEST(PytestNameMatches, PrefixOrGlob) {
    EXPECT_TRUE(pytest_name_matches("test", "testParse"));
    EXPECT_TRUE(pytest_name_matches("test", "test_parse"));
    EXPECT_FALSE(pytest_name_matches("test", "Test"));
    EXPECT_TRUE(pytest_name_matches("test_*.py", "test_a.py"));
    EXPECT_FALSE(pytest_name_matches("test_*.py", "xtest_a.py"));
    EXPECT_TRUE(pytest_name_matches("*_test.py", "a_test.py"));
    EXPECT_TRUE(pytest_name_matches("check_[ab]?.py", "check_a1.py"));
    EXPECT_FALSE(pytest_name_matches("check_[ab]?.py", "check_c1.py"));
}

TEST(ReadProjectMetadata, WarnsOnceForEachMalformedEntryAndGoesOn) {
    testing::TempTree tree;
    // Poetry's file reference is passed over without a warning, since it names a script file on
    // purpose. The same kind of path in [project.scripts] is reported.
    tree.file("pyproject.toml",
              "[project.scripts]\ngood = 'pkg.cli:main'\nbad = 'bin/tool.sh'\nnumber = 3\n"
              "[tool.poetry.scripts]\nfile = { reference = 'bin/x', type = 'file' }\nok = { callable = 'pkg.x:y' }\n")
        .file("setup.cfg", "[options.entry_points]\nconsole_scripts =\n    other = pkg.other:run\n    broken = :x\n");
    const ProjectMetadata metadata = read_project_metadata(tree.root());
    // Entry points keep the order of reading: [project.scripts], the Poetry scripts, then
    // setup.cfg.
    EXPECT_EQ(metadata.entry_points, (std::vector<std::string>{"pkg.cli:main", "pkg.x:y", "pkg.other:run"}));
    EXPECT_EQ(metadata.warnings,
              (std::vector<std::string>{"pyproject.toml: entry point bad = \"bin/tool.sh\" names no module, skipped",
                                        "pyproject.toml: entry point number is not a string, skipped",
                                        "setup.cfg: entry point broken = \":x\" names no module, skipped"}));
}

TEST(ReadProjectMetadata, PytestSettingsFromTheFirstFileThatHasThem) {
    {
        testing::TempTree tree;
        // An empty folder yields pytest's usual patterns, not empty lists.
        const ProjectMetadata defaults = read_project_metadata(tree.root());
        EXPECT_EQ(defaults.test_naming.python_files, (std::vector<std::string>{"test_*.py", "*_test.py"}));
        EXPECT_EQ(defaults.test_naming.python_functions, (std::vector<std::string>{"test"}));
    }
    {
        testing::TempTree tree;
        // pytest.ini wins as a whole. Its file sets no python_classes, and the value falls back to
        // the default "Test" instead of being taken from setup.cfg.
        tree.file("pytest.ini", "[pytest]\npython_functions = should_ check_*\n")
            .file("pyproject.toml", "[tool.pytest.ini_options]\npython_functions = 'other'\n")
            .file("setup.cfg", "[tool:pytest]\npython_classes = Suite\n");
        const ProjectMetadata metadata = read_project_metadata(tree.root());
        EXPECT_EQ(metadata.test_naming.python_functions, (std::vector<std::string>{"should_", "check_*"}));
        EXPECT_EQ(metadata.test_naming.python_classes, (std::vector<std::string>{"Test"}));
    }
    {
        testing::TempTree tree;
        // Values are split at any whitespace, line breaks included, so the indented continuation
        // line adds "Check" as a second class prefix.
        tree.file("setup.cfg", "[tool:pytest]\npython_classes = Suite\n    Check\npython_files = t_*.py\n");
        const ProjectMetadata metadata = read_project_metadata(tree.root());
        EXPECT_EQ(metadata.test_naming.python_classes, (std::vector<std::string>{"Suite", "Check"}));
        EXPECT_EQ(metadata.test_naming.python_files, (std::vector<std::string>{"t_*.py"}));
    }
}

TEST(ReadProjectMetadata, SetupPyLiteralEntryPoints) {
    testing::TempTree tree;
    // The call is found although it sits inside an if and is written as setuptools.setup. A group
    // may be a list of strings or one string with an entry per line: \\n reaches the Python source
    // as \n, so the second group holds two entries. "nobody" has no "=" and costs a warning, not
    // the rest of its list.
    tree.file("setup.py",
              "import setuptools\n"
              "if True:\n"
              "    setuptools.setup(\n"
              "        entry_points={\n"
              "            'console_scripts': ['a = pkg.a:main', 'nobody'],\n"
              "            'pkg.plugins': 'b = pkg.b:Plugin\\nc = pkg.c',\n"
              "        },\n"
              "    )\n");
    const ProjectMetadata metadata = read_project_metadata(tree.root());
    EXPECT_EQ(metadata.entry_points, (std::vector<std::string>{"pkg.a:main", "pkg.b:Plugin", "pkg.c"}));
    EXPECT_EQ(metadata.warnings, (std::vector<std::string>{"setup.py: entry point \"nobody\" has no \"=\", skipped"}));
}

}  // namespace
}  // namespace vestigo
