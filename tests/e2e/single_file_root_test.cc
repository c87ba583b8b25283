// A single file named as the root: findings carry the file's own name, and fix resolves
// them against the folder that holds the file.

#include <gtest/gtest.h>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

TEST(SingleFileRoot, FindNamesTheFileAndFixRemovesFromIt) {
    testing::TempTree tree;
    tree.file("app.py", "def used():\n    return 1\n\n\ndef _dead():\n    return 2\n\n\nprint(used())\n");
    const std::filesystem::path file = tree.root() / "app.py";

    ProcessResult found = run_vestigo({"find", file.string()});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    EXPECT_NE(found.out.find("app.py:5:1: "), std::string::npos) << found.out;

    ProcessResult fixed = run_vestigo({"fix", file.string(), "--yes"});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    EXPECT_EQ(fixed.err, "");
    EXPECT_NE(fixed.out.find("Removed function '_dead' in app.py"), std::string::npos) << fixed.out;
    EXPECT_EQ(testing::read_text(file), "def used():\n    return 1\n\n\nprint(used())\n");
}

}  // namespace
}  // namespace vestigo
