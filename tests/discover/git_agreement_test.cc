// Discovery must choose the same files as git for the same tree: every fixture below is
// turned into a git work tree and compared with what `git ls-files` lists (untracked
// included, standard excludes on), restricted to .py files outside the skipped folders.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "discover/discover_test_support.h"
#include "discover/file_filters.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;
using Files = std::vector<std::string>;
using Fixture = std::vector<std::pair<std::string, std::string>>;  // path, content

// git must not read the user's or the system's configuration (a global excludes file
// would change the answer).
class GitAgreement : public ::testing::Test {
protected:
    // Runs before each test body. The variables are set for the whole process, and the git runs
    // that follow are meant to take them over from it.
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // git reports a skip instead of a failure.
        if (run_process({"git", "--version"}).exit_code != 0) GTEST_SKIP() << "git is not installed";
        ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::setenv("HOME", home_.root().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_.root().c_str(), 1);
    }

    // Lists what git would keep in the work tree, cut down and sorted so that it can be compared
    // element by element with discovery's list.
    Files git_listing(const std::filesystem::path& repo) {
        const ProcessResult r = run_process(
            {"git", "-c", "core.excludesFile=", "-c", "core.quotePath=false", "ls-files", "--cached", "--others",
             "--exclude-standard", "-z"},
            repo);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        Files out;
        std::size_t start = 0;
        // With -z git ends each path with a NUL, the last one too, so end + 1 is either the next
        // path's start or the size of the output, which ends the loop.
        while (start < r.out.size()) {
            const std::size_t end = r.out.find('\0', start);
            std::string p = r.out.substr(start, end - start);
            start = end + 1;
            // Takes the last component: "pkg/gen_b.py" has its slash at 3, so the name starts at
            // 4; "kept.py" has none and is taken from 0.
            const std::string name = p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);
            // git knows nothing of the skipped folders and lists build/skipped.py, which discovery
            // leaves out by itself. The extension is tested on the name, the folders on the whole
            // relative path.
            if (discover::has_py_extension(name) && !discover::has_skipped_component(p)) out.push_back(p);
        }
        // The lists are compared in order, and path_less goes by component: a/b.py comes before
        // a-b.py, though "-" sorts before "/" as a byte.
        std::sort(out.begin(), out.end(), discover::path_less);
        return out;
    }

    // Builds the fixture as a fresh repository and compares both listings. The ASSERT lines return
    // from this helper only, which is why it must return void.
    void expect_agreement(const Fixture& fixture, const Files& must_have, const Files& must_lack) {
        TempTree t;
        for (const auto& [path, content] : fixture) t.file(path, content);
        const ProcessResult init = run_process({"git", "init", "-q", "."}, t.root());
        ASSERT_EQ(init.exit_code, 0) << init.err;
        for (const auto& [path, content] : fixture) {
            // rfind with position 0 is a prefix test: ".git/info/exclude" passes, ".gitignore"
            // does not. Writing the file again makes the fixture's text hold, whatever init put
            // there.
            if (path.rfind(".git/", 0) == 0) t.file(path, content);  // info/exclude after init
        }
        const Files git = git_listing(t.root());
        const auto d = testing::run_discovery(t.root());
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.files, git);
        // Guard against a fixture that tests nothing: it must keep and drop real files.
        for (const auto& f : must_have) EXPECT_NE(std::find(git.begin(), git.end(), f), git.end()) << f;
        // A path listed here must also be in the fixture, since a misspelt one is absent from
        // git's list as well and would pass.
        for (const auto& f : must_lack) EXPECT_EQ(std::find(git.begin(), git.end(), f), git.end()) << f;
    }

    // A member and not a local of SetUp, so that the folder HOME names outlives the git runs in
    // the test body.
    TempTree home_;
};

TEST_F(GitAgreement, NestedIgnoreFilesNegationsAnchorsAndClasses) {
    const Fixture fixture = {
        {".gitignore",
         "# comment\n"
         "/top_only.py\n"
         "build_out/\n"
         "gen_*.py\n"
         "!gen_keep.py\n"
         "docs/**/draft_*.py\n"
         "**/cache_dir/\n"
         "[abc]_tmp.py\n"
         "ex[!0-9]mple.py\n"
         "data/*\n"
         "!data/keep/\n"
         "logs/**\n"
         "!logs/important.py\n"
         "trail.py   \n"
         "\\#hash.py\n"
         "\\!bang.py\n"
         "sub/deep/\n"
         "odd?.py\n"
         "esc\\ aped.py\\ \n"},
        {".git/info/exclude", "from_info_*.py\n"},
        {"top_only.py", ""}, {"pkg/top_only.py", ""},
        {"build_out/a.py", ""}, {"src/build_out/b.py", ""}, {"build_out.py", ""},
        {"gen_a.py", ""}, {"gen_keep.py", ""}, {"pkg/gen_b.py", ""},
        {"docs/draft_a.py", ""}, {"docs/x/y/draft_b.py", ""}, {"docs/final.py", ""}, {"other/docs/draft_c.py", ""},
        {"cache_dir/c.py", ""}, {"x/y/cache_dir/d.py", ""},
        {"a_tmp.py", ""}, {"d_tmp.py", ""}, {"exAmple.py", ""}, {"ex1mple.py", ""},
        {"data/z.py", ""}, {"data/other/y.py", ""}, {"data/keep/x.py", ""},
        {"logs/a.py", ""}, {"logs/sub/b.py", ""}, {"logs/important.py", ""},
        {"trail.py", ""}, {"#hash.py", ""}, {"!bang.py", ""},
        {"sub/deep/s.py", ""}, {"sub/deeper.py", ""}, {"sub/x/deep/t.py", ""},
        {"odd1.py", ""}, {"odd12.py", ""}, {"esc aped.py ", ""}, {"esc aped.py", ""},
        {"from_info_1.py", ""}, {"pkg/from_info_2.py", ""},
        // A nested .gitignore: its rules apply below it and override the parent's.
        {"pkg/.gitignore", "!gen_inner.py\n*.py\n!keep*.py\n/local.py\nnested/\n"},
        {"pkg/gen_inner.py", ""}, {"pkg/plain.py", ""}, {"pkg/keep_me.py", ""}, {"pkg/sub/keep2.py", ""},
        {"pkg/sub/local.py", ""}, {"pkg/local.py", ""}, {"pkg/nested/keep3.py", ""},
        {"pkg/deeper/.gitignore", "!plain2.py\n"}, {"pkg/deeper/plain2.py", ""}, {"pkg/deeper/plain3.py", ""},
        {"crlf/.gitignore", "win_*.py\r\n!win_keep.py\r\n"}, {"crlf/win_a.py", ""}, {"crlf/win_keep.py", ""},
        {"build/skipped.py", ""}, {"env.py", ""}, {"node_modules/m.py", ""}, {"kept.py", ""},
    };
    expect_agreement(fixture, {"gen_keep.py", "data/keep/x.py", "logs/important.py", "pkg/keep_me.py", "kept.py"},
                     {"gen_a.py", "data/z.py", "logs/a.py", "pkg/plain.py", "from_info_1.py", "crlf/win_a.py"});
}

TEST_F(GitAgreement, DoubleStarsAndDirectoryRules) {
    const Fixture fixture = {
        {".gitignore",
         "**/foo/*.py\n"
         "a/**/b.py\n"
         "/x/**/y/\n"
         "**/gen/**\n"
         "!**/gen/**/keep.py\n"
         "mid/*/leaf.py\n"
         "name_only\n"
         "*.py\n"
         "!*/\n"
         "!/src/**\n"
         "src/**/bad_*.py\n"},
        {"foo/f.py", ""}, {"q/foo/g.py", ""}, {"q/foo/r/h.py", ""},
        {"a/b.py", ""}, {"a/m/n/b.py", ""}, {"ab.py", ""},
        {"x/y/p.py", ""}, {"x/k/y/p.py", ""}, {"x/k2/y", "file named y"}, {"x/k2/y.py", ""},
        {"gen/g.py", ""}, {"z/gen/deep/keep.py", ""},
        {"mid/one/leaf.py", ""}, {"mid/one/two/leaf.py", ""},
        {"name_only/n.py", ""}, {"t/name_only/n.py", ""},
        {"src/ok.py", ""}, {"src/pkg/ok2.py", ""}, {"src/pkg/bad_one.py", ""}, {"src/bad_two.py", ""},
        {"elsewhere/e.py", ""}, {"top.py", ""},
    };
    expect_agreement(fixture, {"src/ok.py", "src/pkg/ok2.py"},
                     {"top.py", "a/b.py", "src/pkg/bad_one.py", "foo/f.py"});
}

TEST_F(GitAgreement, EverythingIgnoredButPythonFiles) {
    const Fixture fixture = {
        {".gitignore", "*\n!*/\n!*.py\n!.gitignore\n"},
        {"lib/one.py", ""}, {"lib/two.txt", ""}, {"lib/deep/three.py", ""},
        {"lib/deep/.gitignore", "three.py\n"}, {"four.py", ""},
    };
    expect_agreement(fixture, {"lib/one.py", "four.py"}, {"lib/deep/three.py"});
}

}  // namespace
}  // namespace vestigo
