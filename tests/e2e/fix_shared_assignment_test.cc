// One assignment can bind several names and store into other places too. Cutting it for
// one dead name would take the others with it, so fix cuts it only when all of them go.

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

}  // namespace
}  // namespace vestigo
