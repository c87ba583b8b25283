// fix must not cut code still in use: the other targets of an assignment that binds a dead
// name, or a test case that no code names but a runner finds, what it uses, and the hooks
// and fixtures the runner calls.

#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

TEST(FixSharedAssignment, CutsOnlyStatementsWhoseEveryTargetIsRemoved) {
    testing::TempTree tree;
    tree.file("settings.py", "table = {}\n");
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
    tree.file("test_things.py", kept +
                                    "\n"
                                    "    def unused_helper(self):\n"
                                    "        return 2\n"
                                    "\n"
                                    "\n"
                                    "class Leftover:\n"
                                    "    def __repr__(self):\n"
                                    "        return 'x'\n");

    ProcessResult fixed = run_vestigo({"fix", "--yes", tree.root().string()});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    EXPECT_EQ(fixed.err, "");
    EXPECT_EQ(testing::read_text(tree.path("test_things.py")), kept + "\n\n");
}

// What a runner calls without the project naming it: unittest's setUp and friends, a
// case that only inherits its tests, pytest fixtures and xunit-style hooks.
TEST(FixTestCase, KeepsRunnerHooksFixturesAndInheritedCases) {
    testing::TempTree tree;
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
    EXPECT_EQ(fixed.out, "Removed function 'unused_helper' in test_db.py\n\nRemoved 1 definition(s) across 1 file(s).\n"
                         "Tip: run Ruff to clean up any leftover unused imports.\n");
    EXPECT_EQ(testing::read_text(tree.path("test_paths.py")), cases);
    EXPECT_EQ(testing::read_text(tree.path("test_db.py")).find("def unused_helper"), std::string::npos);
    EXPECT_NE(testing::read_text(tree.path("test_db.py")).find("def clean_tables"), std::string::npos);
}

}  // namespace
}  // namespace vestigo
