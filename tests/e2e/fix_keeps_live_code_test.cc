// fix must not cut code still in use: the other targets of an assignment that binds a dead
// name, or a test case that no code names but a runner finds, what it uses, and the hooks
// and fixtures the runner calls.

#include <gtest/gtest.h>

#include <string>

#include "support/python_environment.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

// Each test writes a small Python project into a temporary tree, runs the program on it with fix
// --yes and checks the exit code before anything else. As fix rewrites the tree in place, the
// whole project has to be on disk before the run, and the files are read back afterwards. Expected
// text is compared in full where possible, so an extra cut or message fails too; elsewhere single
// definitions are searched for. The last test also runs find on the same tree, before fix changes
// it.
TEST(FixSharedAssignment, CutsOnlyStatementsWhoseEveryTargetIsRemoved) {
    testing::TempTree tree;
    tree.file("settings.py", "table = {}\n");
    // In each of the first four assignments something stays: print reads Enum, first and rest, and
    // settings.table is a store into another module. Only the statement with _a, _b and _c, which
    // nests a list target inside a chain, loses all its names at once.
    tree.file("app.py",
              "import settings\n"
              "Enum = Flag = None\n"
              "first, second = 1, 2\n"
              "settings.table = cached = {}\n"
              "head, *rest = [1, 2, 3]\n"
              "_a = [_b, _c] = 3, 4\n"
              "print(Enum, first, rest)\n");

    ProcessResult fixed = run_vestigo({"fix", "--yes", tree.root().string()});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    // One message for each dead name that shares its statement with a survivor, in source order:
    // Flag with Enum, second with first, cached with settings.table, head with rest. Since all of
    // standard error is compared, a message about _a, _b or _c would fail here.
    EXPECT_EQ(fixed.err,
              "skipped: app.py:Flag: kept, its statement also assigns what stays\n"
              "skipped: app.py:second: kept, its statement also assigns what stays\n"
              "skipped: app.py:cached: kept, its statement also assigns what stays\n"
              "skipped: app.py:head: kept, its statement also assigns what stays\n");
    EXPECT_EQ(testing::read_text(tree.path("app.py")),
              "import settings\n"
              "Enum = Flag = None\n"
              "first, second = 1, 2\n"
              "settings.table = cached = {}\n"
              "head, *rest = [1, 2, 3]\n"
              "print(Enum, first, rest)\n");
}

TEST(FixTestCase, KeepsACaseOfAnyNameAndWhatItUses) {
    testing::TempTree tree;
    // The class name has no Test prefix, so only its base class tells that it is a test case.
    // needs_posix is used solely as the decorator of test_one and therefore lives or goes with
    // that method.
    const std::string kept =
        "import unittest\n"
        "\n"
        "\n"
        "def needs_posix(test):\n"
        "    return test\n"
        "\n"
        "\n"
        "class ThingChecks(unittest.TestCase):\n"
        "    @needs_posix\n"
        "    def test_one(self):\n"
        "        self.assertEqual(1, 1)\n";
    // The appended part is what must go: a method that is neither a test nor a hook, though its
    // class is live, and a class that nothing names, whose special method must not keep it.
    tree.file("test_things.py", kept +
                                    "\n"
                                    "    def unused_helper(self):\n"
                                    "        return 2\n"
                                    "\n"
                                    "\n"
                                    "class Leftover:\n"
                                    "    def __repr__(self):\n"
                                    "        return 'x'\n");
    // The same outside code on every machine, from a folder outside the tree.
    testing::TempTree library;
    for (const auto& [path, text] : testing::unittest_stand_in()) library.file(path, text);
    // The run learns of the library folder only through this setting, so it has to be written
    // before fix starts.
    tree.file("vestigo.toml", "python_paths = [\"" + library.root().string() + "\"]\n");

    ProcessResult fixed = run_vestigo({"fix", "--yes", tree.root().string()});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    EXPECT_EQ(fixed.err, "");
    // The appended text has three blank lines, one before unused_helper and two before Leftover;
    // two of them remain after the cuts, hence the two newlines after the kept text.
    EXPECT_EQ(testing::read_text(tree.path("test_things.py")), kept + "\n\n");
}

// What a runner calls without the project naming it: unittest's setUp and friends, a
// case that only inherits its tests, pytest fixtures and xunit-style hooks.
TEST(FixTestCase, KeepsRunnerHooksFixturesAndInheritedCases) {
    testing::TempTree tree;
    // PosixPathTests defines no test of its own: it inherits test_root and only replaces cls,
    // which setUp reads through self. Nothing in the project names that class, setUpClass, setUp
    // or setUpModule.
    const std::string cases =
        "import unittest\n"
        "\n"
        "\n"
        "class PathTests(unittest.TestCase):\n"
        "    cls = None\n"
        "\n"
        "    @classmethod\n"
        "    def setUpClass(cls):\n"
        "        cls.root = '/'\n"
        "\n"
        "    def setUp(self):\n"
        "        self.path = self.cls(self.root)\n"
        "\n"
        "    def test_root(self):\n"
        "        self.assertTrue(self.path)\n"
        "\n"
        "\n"
        "class PosixPathTests(PathTests):\n"
        "    cls = str\n"
        "\n"
        "\n"
        "def setUpModule():\n"
        "    pass\n";
    tree.file("test_paths.py", cases);
    // No test asks for clean_tables, which runs through autouse, while db is requested just by the
    // parameter name in test_empty. unused_helper has no fixture decorator and is the one
    // definition to go.
    tree.file("test_db.py",
              "import pytest\n"
              "\n"
              "\n"
              "@pytest.fixture(autouse=True)\n"
              "def clean_tables():\n"
              "    yield\n"
              "\n"
              "\n"
              "@pytest.fixture\n"
              "def db():\n"
              "    return {}\n"
              "\n"
              "\n"
              "def unused_helper():\n"
              "    return 1\n"
              "\n"
              "\n"
              "class TestQueries:\n"
              "    def setup_method(self, method):\n"
              "        self.rows = []\n"
              "\n"
              "    def test_empty(self, db):\n"
              "        assert self.rows == []\n");

    ProcessResult fixed = run_vestigo({"fix", "--yes", tree.root().string()});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    // The exact output with its count of 1 also covers db, TestQueries and setup_method, which are
    // not looked up in the file below.
    EXPECT_EQ(fixed.out, "Removed function 'unused_helper' in test_db.py\n\nRemoved 1 definition(s) across 1 file(s).\n"
                         "Tip: run Ruff to clean up any leftover unused imports.\n");
    EXPECT_EQ(testing::read_text(tree.path("test_paths.py")), cases);
    EXPECT_EQ(testing::read_text(tree.path("test_db.py")).find("def unused_helper"), std::string::npos);
    EXPECT_NE(testing::read_text(tree.path("test_db.py")).find("def clean_tables"), std::string::npos);
}

// A keep or used comment makes its definition an entry point, so what it calls stays,
// with the class around it; noqa hides the finding, and the hidden definition, which
// stays in the source, keeps what it calls too.
TEST(FixKeepComment, KeepsWhatAKeptDefinitionUses) {
    testing::TempTree tree;
    // Three users that nothing calls, each with a helper that only it calls, so a helper survives
    // only through the comment on its user. The comment may end the def line, as for kept, or
    // stand above it, as for hook; Plugin has none and stays because of its method.
    tree.file("ext.py",
              "def kept():  # vestigo: keep  called from the C extension\n"
              "    return kept_helper()\n"
              "\n"
              "\n"
              "def kept_helper():\n"
              "    return 1\n"
              "\n"
              "\n"
              "class Plugin:\n"
              "    # vestigo: used\n"
              "    def hook(self):\n"
              "        return hook_helper()\n"
              "\n"
              "\n"
              "def hook_helper():\n"
              "    return 2\n"
              "\n"
              "\n"
              "def hidden():  # noqa\n"
              "    return hidden_helper()\n"
              "\n"
              "\n"
              "def hidden_helper():\n"
              "    return 3\n");

    ProcessResult found = run_vestigo({"find", "--format", "json", tree.root().string()});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    // With its quotes the name matches only a complete JSON string, not a longer text that
    // mentions it.
    EXPECT_EQ(found.out.find("\"kept_helper\""), std::string::npos) << found.out;
    EXPECT_EQ(found.out.find("\"hook_helper\""), std::string::npos) << found.out;
    EXPECT_EQ(found.out.find("\"Plugin\""), std::string::npos) << found.out;
    EXPECT_EQ(found.out.find("\"hidden_helper\""), std::string::npos) << found.out;
    EXPECT_EQ(found.out.find("\"name\": \"hidden\""), std::string::npos) << found.out;

    ProcessResult fixed = run_vestigo({"fix", "--yes", tree.root().string()});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    const std::string text = testing::read_text(tree.path("ext.py"));
    EXPECT_NE(text.find("def kept_helper"), std::string::npos) << text;
    EXPECT_NE(text.find("def hook_helper"), std::string::npos) << text;
    // The parentheses matter: "def hidden" alone would also match hidden_helper.
    EXPECT_NE(text.find("def hidden():"), std::string::npos) << text;
    EXPECT_NE(text.find("def hidden_helper"), std::string::npos) << text;
}

}  // namespace
}  // namespace vestigo
