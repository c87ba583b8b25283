#include "discover/project_root.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace vestigo {
namespace {

TEST(ProjectRoot, NearestFolderWithAMarkerFromTheFolderUp) {
    for (std::string_view marker : PROJECT_MARKERS) {
        SCOPED_TRACE(marker);
        testing::TempTree tree;
        tree.file(std::string(marker)).file("a/b/c/x.py");
        EXPECT_EQ(find_project_root(tree.path("a/b/c")), tree.root());
        EXPECT_EQ(find_project_root(tree.root()), tree.root());
        // A nearer marker wins; the marker may be a folder (.git) or a file (a worktree's).
        tree.dir(std::string("a/b/") + std::string(marker));
        EXPECT_EQ(find_project_root(tree.path("a/b/c")), tree.path("a/b"));
        EXPECT_EQ(find_project_root(tree.path("a/b")), tree.path("a/b"));
    }
}

TEST(ProjectRoot, OtherNamesMarkNothing) {
    testing::TempTree tree;
    tree.file("project/requirements.txt").file("project/.gitignore").file("project/src/setup.py.bak").file("top/x.py");
    tree.file("vestigo.toml");
    EXPECT_EQ(find_project_root(tree.path("project/src")), tree.root());
}

}  // namespace
}  // namespace vestigo
