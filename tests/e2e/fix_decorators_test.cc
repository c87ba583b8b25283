// A dead definition removed by `fix` takes its decorators with it, whatever they are: the
// analysis tells the fix which definitions have any, and only those are looked for.

#include <gtest/gtest.h>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

TEST(FixDecorators, DecoratorsOfEveryFormGoWithTheirDefinition) {
    testing::TempTree tree;
    tree.file("app.py",
              "def register(f):\n    return f\n\n\nregistry = [register]\n\n\n"
              "@register\ndef _dead_plain():\n    return 1\n\n\n"
              "@registry[0]\n@register\ndef _dead_subscript():\n    return 2\n\n\n"
              "@(lambda f: f)\nclass _DeadClass:\n    pass\n\n\n"
              "def _dead_undecorated():\n    return 3\n\n\n"
              "print(registry)\n");
    ProcessResult fixed = run_vestigo({"fix", tree.root().string(), "--yes"});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    EXPECT_NE(fixed.out.find("Removed 4 definition(s) across 1 file(s)."), std::string::npos) << fixed.out;
    EXPECT_EQ(testing::read_text(tree.root() / "app.py"),
              "def register(f):\n    return f\n\n\nregistry = [register]\n\n\nprint(registry)\n");
}

}  // namespace
}  // namespace vestigo
