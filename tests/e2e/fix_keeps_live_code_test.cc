// fix must not cut code still in use: the other targets of an assignment that binds a dead
// name, or a test case that no code names but a runner finds, and what it uses.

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
    tree.file("test_things.py",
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
              "        self.assertEqual(1, 1)\n"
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
    EXPECT_EQ(testing::read_text(tree.path("test_things.py")),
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
              "        self.assertEqual(1, 1)\n"
              "\n"
              "\n");
}

}  // namespace
}  // namespace vestigo
