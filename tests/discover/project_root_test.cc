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

TEST(ProjectRoot, PathsThatTheProjectsIgnoreFilesLeaveOut) {
    testing::TempTree tree;
    tree.dir(".git")
        .file(".gitignore", "/versions\n*.tmp/\n")
        .file("tools/.ignore", "generated/\n")
        .file("versions/3.11/lib/x.py")
        .file("src/pkg/x.py")
        .file("src/cache.tmp/x.py")
        .file("tools/generated/deep/x.py")
        .file("tools/kept/x.py");
    const struct {
        const char* path;
        bool ignored;
    } cases[] = {
        {"versions/3.11/lib", true},   // below a folder the top's .gitignore names
        {"versions", true},
        {"src/pkg", false},
        {"src/pkg/x.py", false},
        {"src/cache.tmp/x.py", true},  // a folder pattern anywhere below
        {"tools/generated/deep", true},  // a nested .ignore
        {"tools/kept", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ignored_in_project(tree.root(), tree.path(c.path)), c.ignored);
    }
    // Without a .git, .gitignore files do not count; .ignore files still do.
    testing::TempTree plain;
    plain.file(".gitignore", "/versions\n").file(".ignore", "/vendor\n").file("versions/x.py").file("vendor/x.py");
    EXPECT_FALSE(ignored_in_project(plain.root(), plain.path("versions")));
    EXPECT_TRUE(ignored_in_project(plain.root(), plain.path("vendor")));
}

}  // namespace
}  // namespace vestigo
