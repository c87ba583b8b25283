// A path inside a project is analysed with the whole project: what other files of the
// project use stays alive, the project's settings apply, and only the path's own findings
// are reported and fixed. Without a project around it, the path is the root.

#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

const char* const MOD =
    "def imported():\n    return 1\n\n\n"
    "def tested():\n    return 2\n\n\n"
    "def dead():\n    return 3\n\n\n"
    "def ignored_by_settings():\n    return 4\n";

// A project whose marker is `marker` at the top; pkg/mod.py is used from other files.
void write_project(TempTree& tree, const char* marker) {
    tree.file(marker, "[tool.vestigo]\nignore_names = [\"ignored_*\"]\n")
        .file("pkg/__init__.py", "")
        .file("pkg/mod.py", MOD)
        .file("app.py", "from pkg.mod import imported\nprint(imported())\n")
        .file("tests/test_mod.py", "from pkg.mod import tested\n\n\ndef test_it():\n    assert tested() == 2\n")
        .file("scripts/stale.py", "def stale():\n    pass\n");
}

TEST(ProjectPath, AFileOrFolderInsideAProjectKeepsWhatOtherFilesUse) {
    for (const char* marker : {"pyproject.toml", "vestigo.toml"}) {
        for (const char* focus : {"pkg/mod.py", "pkg"}) {
            SCOPED_TRACE(std::string(marker) + " " + focus);
            TempTree tree;
            write_project(tree, marker);
            ProcessResult text = run_vestigo({"find", tree.path(focus).string()});
            ASSERT_EQ(text.exit_code, 0) << text.err;
            // Paths stay relative to the project's top; scripts/stale.py is outside the focus.
            EXPECT_EQ(text.out.find("pkg/mod.py:9:1: DC001 function 'dead' is unused"), 0u) << text.out;
            EXPECT_EQ(text.out.find("imported"), std::string::npos) << text.out;
            EXPECT_EQ(text.out.find("tested"), std::string::npos) << text.out;
            EXPECT_EQ(text.out.find("ignored_by_settings"), std::string::npos) << text.out;
            EXPECT_EQ(text.out.find("stale"), std::string::npos) << text.out;

            ProcessResult json = run_vestigo({"find", tree.path(focus).string(), "--format", "json"});
            ASSERT_EQ(json.exit_code, 0) << json.err;
            EXPECT_NE(json.out.find("\"root\": \"" + tree.root().string() + "\""), std::string::npos) << json.out;
            EXPECT_NE(json.out.find("\"path\": \"pkg/mod.py\""), std::string::npos) << json.out;
            ProcessResult sarif = run_vestigo({"find", tree.path(focus).string(), "--format", "sarif"});
            EXPECT_NE(sarif.out.find("\"uri\": \"pkg/mod.py\""), std::string::npos) << sarif.out;
        }
    }
}

TEST(ProjectPath, FixOnOneModuleCutsOnlyItsDeadCode) {
    TempTree tree;
    write_project(tree, "setup.py");
    tree.file("setup.cfg", "");
    ProcessResult fixed = run_vestigo({"fix", "--yes", tree.path("pkg/mod.py").string()});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    EXPECT_NE(fixed.out.find("Removed function 'dead' in pkg/mod.py\n"), std::string::npos) << fixed.out;
    const std::string mod = testing::read_text(tree.path("pkg/mod.py"));
    EXPECT_NE(mod.find("def imported():"), std::string::npos) << mod;
    EXPECT_NE(mod.find("def tested():"), std::string::npos) << mod;
    EXPECT_EQ(mod.find("def dead():"), std::string::npos) << mod;
    // setup.py defines nothing, and the file outside the focus is left alone.
    EXPECT_EQ(testing::read_text(tree.path("scripts/stale.py")), "def stale():\n    pass\n");
}

TEST(ProjectPath, GitMarksTheTopToo) {
    TempTree tree;
    write_project(tree, "other.txt");
    tree.dir(".git");
    ProcessResult text = run_vestigo({"find", tree.path("pkg").string()});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out.find("pkg/mod.py:9:1: DC001 function 'dead' is unused"), 0u) << text.out;
    // No settings file at the top: nothing ignores the last function.
    EXPECT_NE(text.out.find("pkg/mod.py:13:1: DC001 function 'ignored_by_settings'"), std::string::npos) << text.out;
}

TEST(ProjectPath, AFolderThatDiscoveryWouldSkipIsItsOwnRoot) {
    TempTree tree;
    write_project(tree, "pyproject.toml");
    tree.file("build/lib/copy.py", "def copied():\n    pass\n");
    ProcessResult text = run_vestigo({"find", tree.path("build/lib").string()});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out.find("copy.py:1:1: DC001 function 'copied' is unused"), 0u) << text.out;
}

TEST(ProjectPath, AFolderTheProjectIgnoresIsItsOwnRoot) {
    // An interpreter's library below a version-managed tool folder that ignores it: the
    // folder is no part of that project and is analysed on its own, as before.
    TempTree tree;
    write_project(tree, "pyproject.toml");
    tree.dir(".git").file(".gitignore", "/versions\n");
    tree.file("versions/lib/copy.py", "def copied():\n    pass\n");
    ProcessResult text = run_vestigo({"find", tree.path("versions/lib").string()});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out.find("copy.py:1:1: DC001 function 'copied' is unused"), 0u) << text.out;
}

TEST(ProjectPath, AFolderWithoutAProjectAroundItIsTheRoot) {
    TempTree tree;
    write_project(tree, "notes.txt");
    ProcessResult text = run_vestigo({"find", tree.path("pkg").string()});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // As before: only pkg/ is read, so what app.py and the tests use looks dead, and the
    // paths are relative to pkg/.
    EXPECT_NE(text.out.find("mod.py:1:1: DC001 function 'imported' is unused"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("mod.py:5:1: DC001 function 'tested' is unused"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("pkg/"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace vestigo
