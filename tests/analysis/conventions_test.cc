/*
 * Checks that definitions a framework or test runner finds by name or place stay out of the
 * dead-code report, and that the exemption reaches no further than intended. Nearly all tests
 * write a small Python project into a TempTree, run the whole analysis on it and look up qualified
 * names in the result. The convention tests share one table of cases, tied to conventions() by a
 * check of codes and order, and turn each bare name into a qualified one before the lookup. The
 * TestData tests cover the separate rule for files below test folders, ending with direct checks
 * of its path test.
 */
#include "analysis/conventions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/analysis_run.h"
#include "support/analysed_tree.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::analyse_tree;
using testing::reported_qualnames;

using testing::TempTree;



// Compares whole strings, so a bare name or a partly qualified one is not found; callers pass the
// full dotted name, such as "site.settings.DEBUG".
bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// One convention: a file where it applies, the definitions it keeps (`kept`) and one it
// does not (`still_dead`), and the same file in a folder the convention does not cover.
struct ConventionCase {
    const char* code;
    const char* framework;  // imported by another module of the tree
    const char* path;
    const char* source;
    std::vector<std::string> kept;      // bare names
    // Null when every definition the tests look at in the source is kept, as for EP025, where both
    // DEBUG and CALLBACK are settings.
    const char* still_dead;             // a bare name the convention must not keep
    // Goes through qualified() like `path`, so it must also end in ".py".
    const char* elsewhere;              // the same file where the convention does not look
};

// Built once, on the first call, and shared by the tests below. Rows must stand in the order of
// conventions(), one for each code. A row's source has to define every name in `kept` and
// `still_dead`, since the control runs expect to see those names reported.
const std::vector<ConventionCase>& convention_cases() {
    static const std::vector<ConventionCase> cases{
        {"EP020", "django", "shop/management/commands/load.py",
         "class Command:\n    pass\n\nclass Helper:\n    pass\n", {"Command"}, "Helper", "shop/commands/load.py"},
        {"EP021", "django", "shop/migrations/0001_initial.py",
         "class Migration:\n    pass\n\ndef unused():\n    pass\n", {"Migration"}, "unused", "shop/schema/0001_initial.py"},
        {"EP022", "django", "shop/templatetags/shop_tags.py", "register = object()\nhelper = 1\n", {"register"},
         "helper", "shop/tags/shop_tags.py"},
        {"EP023", "django", "shop/apps.py",
         "class ShopConfig(apps.AppConfig):\n    pass\n\nclass Other(Base):\n    pass\n", {"ShopConfig"}, "Other",
         "shop/config.py"},
        {"EP024", "django", "shop/__init__.py", "default_app_config = 'shop.apps.ShopConfig'\nother = 1\n",
         {"default_app_config"}, "other", "shop/defaults.py"},
        {"EP025", "django", "site/settings/dev.py", "DEBUG = True\ndef CALLBACK():\n    pass\n", {"DEBUG", "CALLBACK"},
         nullptr, "site/config/dev.py"},
        {"EP026", "django", "shop/urls.py", "app_name = 'shop'\nurlpatterns = []\nhandler404 = 'v'\nhelper = 1\n",
         {"app_name", "urlpatterns", "handler404"}, "helper", "shop/routes.py"},
        {"EP027", "flask", "site/wsgi.py", "application = make()\nunused = 1\n", {"application"}, "unused",
         "site/server.py"},
        {"EP028", "pytest", "tests/conftest.py",
         "collect_ignore = ['x.py']\ncollect_ignore_glob = ['*.txt']\nhelper = 1\n",
         {"collect_ignore", "collect_ignore_glob"}, "helper", "pkg/pytest_setup.py"},
        {"EP029", "sphinx", "docs/conf.py", "project = 'x'\nhtml_theme = 'alabaster'\ndef setup(app):\n    pass\n",
         {"project", "html_theme", "setup"}, nullptr, "tools/conf.py"},
        {"EP030", "gunicorn", "gunicorn.conf.py", "workers = 4\ndef on_starting(server):\n    pass\n",
         {"workers", "on_starting"}, nullptr, "server_conf.py"},
        {"EP031", "celery", "celeryconfig.py", "broker_url = 'redis://'\nbeat_schedule = {}\n",
         {"broker_url", "beat_schedule"}, nullptr, "queueconfig.py"},
        {"EP032", "celery", "proj/celery.py", "app = Celery('proj')\nunused = 1\n", {"app"}, "unused", "proj/tasks.py"},
        {"EP033", "asv", "benchmarks/bench_sort.py",
         "class TimeSuite:\n    params = [1]\n    def setup(self, n):\n        pass\n    def time_sort(self, n):\n"
         "        pass\n    def helper(self):\n        pass\n\ndef peakmem_list():\n    pass\n",
         {"TimeSuite", "setup", "time_sort", "peakmem_list"}, "helper", "tools/bench_sort.py"},
        {"EP034", "alembic", "migrations/env.py",
         "target_metadata = None\ndef run_migrations_offline():\n    pass\ndef run_migrations_online():\n    pass\n"
         "def unused():\n    pass\n",
         {"target_metadata", "run_migrations_offline", "run_migrations_online"}, "unused", "migrations/setup_env.py"},
    };
    return cases;
}

// Gives the dotted name the analysis should report for a bare name in a file. For example
// "shop/apps.py" and "Other" give "shop.apps.Other", while "setup" in "benchmarks/bench_sort.py"
// gives "benchmarks.bench_sort.TimeSuite.setup". The path must end in ".py", because its last
// three characters are cut without a look.
std::string qualified(const char* path, const std::string& name, const char* source) {
    std::string module(path);
    module.resize(module.size() - 3);  // ".py"
    // A package's __init__.py stands for the package itself, so "shop/__init__" loses its last
    // nine characters and becomes "shop". This has to come before the slashes turn into dots, or
    // the suffix would no longer match.
    if (module.ends_with("/__init__")) module.resize(module.size() - 9);
    std::replace(module.begin(), module.end(), '/', '.');
    // Methods of a class in the file are qualified by it.
    const std::string text(source);
    // Four spaces before "def" mark a method. A function at the left margin follows a newline
    // instead, so "def setup(app)" in the Sphinx row stays a module-level name.
    if (text.find("    def " + name + "(") != std::string::npos) {
        // The nearest "class " before the method is taken as its owner, so a source with an
        // indented def must have a class above it.
        const std::size_t cls = text.rfind("class ", text.find("    def " + name + "("));
        // The class name runs from just past "class " (six characters) to the first "(" or ":",
        // which handles classes with and without bases alike.
        const std::size_t end = text.find_first_of("(:", cls + 6);
        return module + "." + text.substr(cls + 6, end - cls - 6) + "." + name;
    }
    return module + "." + name;
}

// Compares both lists element by element, so a convention added, removed or moved without the same
// change in the table fails here. That is also what guarantees that the next test exercises each
// convention.
TEST(Conventions, TableCoversEveryConventionInCatalogueOrder) {
    std::vector<std::string> codes;
    for (const ConventionCase& c : convention_cases()) codes.emplace_back(c.code);
    std::vector<std::string> table;
    for (const Convention& convention : conventions()) table.emplace_back(convention.info.code);
    EXPECT_EQ(codes, table);
}

// Runs each row four times: once where the convention applies, then three times with one condition
// taken away (the framework's import, the expected path, the rule itself). The last three expect
// the kept names to be reported, which shows that nothing but the convention spares them in the
// first.
TEST(Conventions, KeepOnlyWhereTheFrameworkIsUsedAndTheFileIsTheirs) {
    for (const ConventionCase& c : convention_cases()) {
        SCOPED_TRACE(c.code);
        // The import sits in a module of its own, so the judged file needs no mention of the
        // framework; using it anywhere in the tree is enough.
        const std::string uses = std::string("import ") + c.framework + "\n";
        {
            TempTree tree;
            tree.file("uses.py", uses).file(c.path, c.source);
            const Report report = analyse_tree(tree.root());
            const auto dead = reported_qualnames(report);
            // A wrongly built name would also be absent from the list. The next block expects the
            // very same names to be present, so such a slip shows up there.
            for (const std::string& name : c.kept) EXPECT_FALSE(has(dead, qualified(c.path, name, c.source))) << name;
            // The name is converted to a std::string on the way into qualified(), which must not
            // happen with a null pointer.
            if (c.still_dead != nullptr) {
                EXPECT_TRUE(has(dead, qualified(c.path, c.still_dead, c.source)));
            }
            EXPECT_FALSE(report.conventions.empty());
        }
        {  // the framework is not used: the file is judged like any other
            TempTree tree;
            tree.file(c.path, c.source);
            const Report report = analyse_tree(tree.root());
            const auto dead = reported_qualnames(report);
            for (const std::string& name : c.kept) EXPECT_TRUE(has(dead, qualified(c.path, name, c.source))) << name;
            // A convention whose framework is not in use must not be listed in the report either,
            // even though a file with the matching path is present.
            EXPECT_TRUE(report.conventions.empty());
        }
        {  // the same file where the framework does not look for it
            TempTree tree;
            tree.file("uses.py", uses).file(c.elsewhere, c.source);
            const auto dead = reported_qualnames(analyse_tree(tree.root()));
            for (const std::string& name : c.kept) {
                EXPECT_TRUE(has(dead, qualified(c.elsewhere, name, c.source))) << name;
            }
        }
        {  // switched off by its code
            TempTree tree;
            tree.file("uses.py", uses).file(c.path, c.source);
            Settings settings;
            // Import and path are as in the first block, so the ignored code alone accounts for
            // the names being reported.
            settings.ignore = {c.code};
            const auto dead = reported_qualnames(analyse_tree(tree.root(), settings));
            for (const std::string& name : c.kept) EXPECT_TRUE(has(dead, qualified(c.path, name, c.source))) << name;
        }
    }
}

TEST(Conventions, SwitchedOnByTheProjectsDependencies) {
    // Nothing imports Django here (a project whose settings only the framework reads);
    // each way of declaring the dependency switches its conventions on.
    const std::vector<std::pair<const char*, const char*>> declarations{
        {"pyproject.toml", "[project]\nname = 'site'\ndependencies = ['Django>=4.2']\n"},
        {"pyproject.toml", "[project]\nname = 'site'\n[project.optional-dependencies]\nweb = ['django']\n"},
        {"pyproject.toml", "[tool.poetry.dependencies]\npython = '^3.11'\nDjango = '^5'\n"},
        {"pyproject.toml", "[tool.poetry.group.web.dependencies]\ndjango = '^5'\n"},
        {"requirements.txt", "# web\n-r base.txt\nDjango==5.0 ; python_version >= '3.10'\n"},
        {"requirements/prod.txt", "django\n"},
        {"setup.cfg", "[metadata]\nname = site\n[options]\ninstall_requires =\n    requests\n    Django>=4\n"},
    };
    // Between them the entries vary the file, the table or section, the letter case of the name,
    // and what surrounds it: version bounds, an environment marker, comment and "-r" lines.
    for (const auto& [file, text] : declarations) {
        SCOPED_TRACE(text);
        TempTree tree;
        tree.file(file, text).file("site/settings.py", "DEBUG = True\n");
        const Report report = analyse_tree(tree.root());
        EXPECT_FALSE(has(reported_qualnames(report), "site.settings.DEBUG"));
        // The whole list is compared, order included: depending on Django also turns on the
        // "wsgi/asgi" conventions, and no others.
        EXPECT_EQ(report.conventions, (std::vector<std::string>{"django", "wsgi/asgi"}));
    }
    // A package whose name merely begins with "django" must not count as Django, so the dependency
    // name has to be compared whole and not by prefix.
    TempTree unrelated;
    unrelated.file("requirements.txt", "django-environ\n").file("site/settings.py", "DEBUG = True\n");
    EXPECT_TRUE(has(reported_qualnames(analyse_tree(unrelated.root())), "site.settings.DEBUG"));
}

TEST(TestData, FilesBelowTestFoldersThatNothingImportsAreNotReported) {
    TempTree tree;
    tree.file("pkg/__init__.py", "")
        .file("pkg/core.py", "def used_by_data():\n    pass\n\ndef dead():\n    pass\n")
        // Input for a formatter's tests: read as text, never imported.
        .file("tests/data/cases/sample.py", "import pkg.core\n\ndef f():\n    pkg.core.used_by_data()\n")
        // A helper the tests import is code, and its dead definitions are reported.
        .file("tests/helpers.py", "def make():\n    pass\n\ndef unused_helper():\n    pass\n")
        .file("tests/test_core.py", "from helpers import make\n\ndef test_x():\n    make()\n\ndef stray():\n    pass\n")
        .file("tests/testcases.py", "def leftover():\n    pass\n")
        .file("tools/sample.py", "def g():\n    pass\n");
    // The same tree is analysed twice, here with default settings and below with the test data
    // rule off, so any difference comes from that rule.
    const auto dead = reported_qualnames(analyse_tree(tree.root()));
    EXPECT_FALSE(has(dead, "tests.data.cases.sample.f"));
    // Its references still count.
    EXPECT_FALSE(has(dead, "pkg.core.used_by_data"));
    EXPECT_TRUE(has(dead, "pkg.core.dead"));
    EXPECT_TRUE(has(dead, "tests.helpers.unused_helper"));
    // The test writes "from helpers import make" without the "tests." prefix, so this also needs
    // the import to be resolved to tests/helpers.py.
    EXPECT_FALSE(has(dead, "tests.helpers.make"));
    // No file imports test_core.py either, but its name marks it as a test module, so it is judged
    // as code and not taken for data.
    EXPECT_TRUE(has(dead, "tests.test_core.stray"));
    EXPECT_TRUE(has(dead, "tests.testcases.leftover"));  // test*.py: unittest collects it
    EXPECT_TRUE(has(dead, "tools.sample.g"));            // not below a test folder

    Settings off;
    // The code is read from the rule itself, so the test needs no change if the code does.
    off.ignore = {std::string(test_data_rule().code)};
    const auto all = reported_qualnames(analyse_tree(tree.root(), off));
    EXPECT_TRUE(has(all, "tests.data.cases.sample.f"));
    EXPECT_TRUE(has(all, "pkg.core.used_by_data"));  // only the data file's function used it
}

// A file below a test folder that matches the runner's file pattern is a test module, so its
// unused definitions are reported; one that does not match and is not imported passes for data.
// Here check_parser.py changes sides through the project's configuration alone, given as an ini
// value, a TOML array or the -p argument of a unittest command.
TEST(TestData, TheTestRunnersOwnPatternsNameTestModules) {
    const std::vector<std::pair<const char*, const char*>> settings{
        {"pytest.ini", "[pytest]\npython_files = check_*.py\n"},
        {"pyproject.toml", "[tool.pytest.ini_options]\npython_files = ['check_*.py']\n"},
        {"setup.cfg", "[tool:pytest]\npython_files =\n    test_*.py\n    check_*.py\n"},
        {"tox.ini", "[testenv]\ncommands = python -m unittest discover -s tests -p \"check_*.py\"\n"},
        {"pyproject.toml", "[tool.hatch.envs.default.scripts]\ntest = 'python -m unittest discover -p check_*.py'\n"},
    };
    for (const auto& [file, text] : settings) {
        SCOPED_TRACE(text);
        TempTree tree;
        tree.file(file, text).file("tests/check_parser.py", "def stray():\n    pass\n");
        EXPECT_TRUE(has(reported_qualnames(analyse_tree(tree.root())), "tests.check_parser.stray"));
    }
    // Without any configuration, "check_parser.py" fits no default test name, so the file counts
    // as data and its function goes unreported.
    TempTree none;
    none.file("tests/check_parser.py", "def stray():\n    pass\n");
    EXPECT_FALSE(has(reported_qualnames(analyse_tree(none.root())), "tests.check_parser.stray"));
}

// Calls the path test directly, with no tree and no imports. The second argument holds extra file
// patterns that name test modules; a match there rules the file out as data.
TEST(TestData, PathsAloneDecideCandidates) {
    const std::vector<std::string> none;
    EXPECT_TRUE(test_data_path("tests/data/E30.py", none));
    EXPECT_TRUE(test_data_path("src/pkg/testing/data/x.py", none));
    // "py3_test_data.py" does not end in "_test.py", so it can be data, while "py3_test.py" in the
    // next check has the form of a test module and cannot.
    EXPECT_TRUE(test_data_path("test/examplefiles/python/py3_test_data.py", none));
    EXPECT_FALSE(test_data_path("tests/examplefiles/python/py3_test.py", none));
    EXPECT_FALSE(test_data_path("tests/test_a.py", none));
    EXPECT_FALSE(test_data_path("tests/conftest.py", none));
    EXPECT_FALSE(test_data_path("tests/data/__init__.py", none));
    EXPECT_FALSE(test_data_path("pkg/data/x.py", none));
    // A test folder must be a whole directory component: here "tests" is only the file's own name,
    // and in the next check "mytests" merely ends with it.
    EXPECT_FALSE(test_data_path("tests.py", none));
    EXPECT_FALSE(test_data_path("mytests/x.py", none));
    // The name matches "*tests.py", so the supplied pattern makes it a test module even though it
    // does not begin with "test".
    EXPECT_FALSE(test_data_path("tests/build_tests.py", {"*tests.py"}));
}

}  // namespace
}  // namespace vestigo
