#include "discover/discover_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <unistd.h>

#include <string>
#include <vector>

#include "discover/discover_test_support.h"
#include "discover/file_filters.h"
#include "discover/walker.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::run_discovery;
using testing::TempTree;
using Files = std::vector<std::string>;

TEST(DiscoverFiles, KeepsPyFilesOutsideToolFolders) {
    TempTree t;
    for (const char* f : {"x.py", "x.PY", "x.pyi", "x.py.bak", ".py", "x.tar.py", "..py", "noext",
                          "build/x.py", "pkg/node_modules/y.py", "a/.venv/lib/z.py", "env/m.py",
                          "s/site-packages/q.py", "p/__pycache__/c.py", ".git/hooks/h.py", "dist/d.py",
                          "Build/x.py", "mybuild/x.py", "env.py", ".hidden/scripts/x.py", "target.py/t.py"}) {
        t.file(f, "pass\n");
    }
    const auto d = run_discovery(t.root());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.files, (Files{"..py", ".hidden/scripts/x.py", "Build/x.py", "env.py", "mybuild/x.py",
                              "target.py/t.py", "x.py", "x.tar.py"}));
    // The eight .py files below the skipped folders are counted, in one line.
    EXPECT_EQ(d.warnings, "warning: left out 8 Python file(s) in tool and environment folders (build, dist, venv, ...)\n");
}

// A caller that must know what code it did not see (fix) hears of every Python file the
// walk met and left out, with why; what the user chose to leave out is not among them.
std::vector<std::string> left_out_lines(const LeftOutFiles& left_out) {
    std::vector<std::string> lines;
    for (const auto& file : left_out.files) lines.push_back(file.rel + ": " + file.why);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(DiscoverFiles, ListsWhatItLeavesOutForACallerThatAsks) {
    TempTree t;
    t.file("a.py", "x = 1\n")
        .file("build/lib/a.py").file("pkg/venv/lib/site.py").file("node_modules/n/x.py").file("build/notes.txt")
        .link("linked.py", "a.py").link("venv/l.py", "../a.py").link("linked.txt", "a.py")
        .file("big.py", std::string(5242881, ' '))
        .file("gen/skip.py").file("dist/gen/skip.py").file(".ignore", "ignored.py\n").file("ignored.py");
    ASSERT_EQ(::mkfifo(t.path("pipe.py").c_str(), 0600), 0);
    Settings settings;
    settings.exclude = {"**/gen"};
    LeftOutFiles left_out;
    std::vector<std::string> found;
    std::FILE* sink = std::tmpfile();
    const Status walked = discover_each(
        t.root(), settings, sink, [&](std::filesystem::path&& p, std::uint64_t) { found.push_back(p.filename()); }, {},
        &left_out);
    std::fclose(sink);
    ASSERT_TRUE(walked.ok()) << walked.error().render();
    EXPECT_EQ(found, Files{"a.py"});
    EXPECT_EQ(left_out_lines(left_out), (Files{
                                            "big.py: over the size limit",
                                            "build/lib/a.py: in a skipped folder",
                                            "linked.py: a symbolic link",
                                            "node_modules/n/x.py: in a skipped folder",
                                            "pipe.py: not a regular file",
                                            "pkg/venv/lib/site.py: in a skipped folder",
                                            "venv/l.py: a symbolic link",
                                        }));
    EXPECT_TRUE(left_out.unreadable_folders.empty());
}

TEST(DiscoverFiles, SortsComponentWise) {
    TempTree t;
    t.file("a-b.py").file("a/b.py").file("a/a.py").file("a.py").file("B.py").file("a/b/c.py");
    const auto d = run_discovery(t.root());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.files, (Files{"B.py", "a/a.py", "a/b/c.py", "a/b.py", "a-b.py", "a.py"}));
}

TEST(DiscoverFiles, RootBelowSkippedFolderStillYieldsFiles) {
    TempTree t;
    t.file("build/proj/m.py").file("site-packages/lib/n.py");
    EXPECT_EQ(run_discovery(t.path("build/proj")).files, Files{"m.py"});
    EXPECT_EQ(run_discovery(t.path("site-packages/lib")).files, Files{"n.py"});
}

TEST(DiscoverFiles, ExcludePatterns) {
    TempTree t;
    t.file("app/migrations/0001.py").file("app/migrations_util.py").file("app/models.py")
        .file("tests/test_a.py").file("lib/gen_pb2.py").file("top.py");
    struct Case {
        std::vector<std::string> exclude;
        Files expected;
    };
    const Case cases[] = {
        // Whole components: migrations_util.py is no migrations folder.
        {{"**/migrations/**"}, {"app/migrations_util.py", "app/models.py", "lib/gen_pb2.py", "tests/test_a.py", "top.py"}},
        {{"**/"}, {}},
        {{"tests/*"}, {"app/migrations/0001.py", "app/migrations_util.py", "app/models.py", "lib/gen_pb2.py", "top.py"}},
        {{"*_pb2.py", "top.py"}, {"app/migrations/0001.py", "app/migrations_util.py", "app/models.py", "tests/test_a.py"}},
        // The full path is tried as well as the relative one.
        {{t.root().native() + "/app/*"}, {"lib/gen_pb2.py", "tests/test_a.py", "top.py"}},
        // "**/tests" names a folder: dropped wherever the text occurs.
        {{"**/tests"}, {"app/migrations/0001.py", "app/migrations_util.py", "app/models.py", "lib/gen_pb2.py", "top.py"}},
        {{"**/**"}, {}},
        {{"nothing*"}, {"app/migrations/0001.py", "app/migrations_util.py", "app/models.py", "lib/gen_pb2.py", "tests/test_a.py", "top.py"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exclude.front());
        Settings s;
        s.exclude = c.exclude;
        const auto d = run_discovery(t.root(), s);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.files, c.expected);
    }
}

TEST(DiscoverFiles, FolderPatternsMatchWholeComponents) {
    TempTree t;
    t.file("agenda/use.py").file("gen/a.py").file("pkg/gen/b.py").file("gen.py").file("latest.py")
        .file("test/t.py").file("x/test/y/z.py").file("contest/c.py");
    struct Case {
        std::string exclude;
        Files expected;
    };
    const Case cases[] = {
        {"**/gen", {"agenda/use.py", "contest/c.py", "gen.py", "latest.py", "test/t.py", "x/test/y/z.py"}},
        {"**/gen/**", {"agenda/use.py", "contest/c.py", "gen.py", "latest.py", "test/t.py", "x/test/y/z.py"}},
        {"**/test", {"agenda/use.py", "contest/c.py", "gen/a.py", "gen.py", "latest.py", "pkg/gen/b.py"}},
        {"**/test/y", {"agenda/use.py", "contest/c.py", "gen/a.py", "gen.py", "latest.py", "pkg/gen/b.py", "test/t.py"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exclude);
        Settings s;
        s.exclude = {c.exclude};
        const auto d = run_discovery(t.root(), s);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.files, c.expected);
    }
}

// A FIFO under any name discovery reads (ignore files, .git, info/exclude, a gitdir's
// commondir) would block the open forever; each is passed over and the walk goes on.
TEST(DiscoverFiles, FifosUnderTheNamesOfIgnoreFilesNeverHang) {
    TempTree t;
    t.file("repo/.git/HEAD").file("repo/a.py").file("plain/b.py").file("linked/c.py");
    t.file("linked/.git", "gitdir: ../store\n").dir("store/info");
    for (const char* fifo : {"repo/.gitignore", "repo/.ignore", "repo/.git/info/exclude", "plain/.git",
                             "plain/.ignore", "store/commondir"}) {
        SCOPED_TRACE(fifo);
        t.dir(std::filesystem::path(fifo).parent_path().string());
        ASSERT_EQ(::mkfifo(t.path(fifo).c_str(), 0600), 0);
    }
    const auto d = run_discovery(t.root());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.files, (Files{"linked/c.py", "plain/b.py", "repo/a.py"}));
}

TEST(DiscoverFiles, SizeLimitAndLinksAreCountedAndWarnedInOrder) {
    TempTree t;
    t.file("exact.py", std::string(5242880, '#'))
        .file("over.py", std::string(5242881, '#'))
        .file("real/inner.py", "x = 1\n")
        .link("alias.py", "exact.py")
        .link("README.md", "exact.py")
        .link("linked_dir", "real")
        .link("node_modules/dep.py", "../exact.py")
        .link("dangling.py", "missing.py");
    // A FIFO named like a Python file is not an oversized file.
    ASSERT_EQ(::mkfifo(t.path("pipe.py").c_str(), 0600), 0);
    const auto d = run_discovery(t.root());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.files, (Files{"exact.py", "real/inner.py"}));
    EXPECT_EQ(d.warnings,
              "warning: skipped 1 oversized Python file(s) (>5242880 bytes)\n"
              "warning: skipped 5 symlink path(s)\n"
              "warning: skipped 1 Python path(s) that are not regular files (FIFOs, sockets, devices)\n");
}

// Below a deferred folder the walk reports folders and links only when asked to, files
// too otherwise; ignore files there still apply to what it reports.
TEST(Walk, FilesBelowDeferredFoldersAreVisitedOnlyWhenAsked) {
    TempTree t;
    t.file("a.py")
        .file("skip/b.py")
        .file("skip/.ignore", "gone/\n")
        .file("skip/gone/c.py")
        .file("skip/deep/d.txt")
        .link("skip/deep/e.py", "../../a.py")
        .file("z.py");
    for (const bool visit_files : {true, false}) {
        SCOPED_TRACE(visit_files);
        discover::WalkOptions options;
        options.defer_folder = [](std::string_view name) { return name == "skip"; };
        options.visit_files_below_deferred = visit_files;
        std::vector<std::string> seen;
        const Status walked = discover::walk(t.root().native(), options, [&](const discover::WalkEntry& entry) {
            seen.emplace_back(entry.rel);
            return true;
        });
        ASSERT_TRUE(walked.ok());
        const std::vector<std::string> files_there = {"skip/.ignore", "skip/b.py", "skip/deep/d.txt"};
        std::vector<std::string> expected = {"a.py", "z.py", "skip", "skip/deep", "skip/deep/e.py"};
        if (visit_files) expected.insert(expected.end(), files_there.begin(), files_there.end());
        std::sort(seen.begin(), seen.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
    }
}

// With files below deferred folders left out, the walk says when it has only the root's
// deferred folders left: after the last file, before what it finds in them.
TEST(Walk, SaysWhenOnlyTheRootsDeferredFoldersAreLeft) {
    TempTree t;
    t.file("a.py").file("pkg/skip/c.txt").link("pkg/skip/in_pkg.py", "../../a.py").file("pkg/y.py");
    t.link("skip/deep/e.py", "../../a.py").file("z.py");
    discover::WalkOptions options;
    options.defer_folder = [](std::string_view name) { return name == "skip"; };
    options.visit_files_below_deferred = false;
    std::vector<std::string> seen;
    options.files_done = [&] { seen.emplace_back("files done"); };
    const Status walked = discover::walk(t.root().native(), options, [&](const discover::WalkEntry& entry) {
        seen.emplace_back(entry.rel);
        return true;
    });
    ASSERT_TRUE(walked.ok());
    // A deferred folder is visited in its place; what it holds, after its siblings.
    EXPECT_EQ(seen, (std::vector<std::string>{"a.py", "pkg", "pkg/skip", "pkg/y.py", "pkg/skip/in_pkg.py", "skip",
                                              "z.py", "files done", "skip/deep", "skip/deep/e.py"}));
}

TEST(DiscoverFiles, SingleFileRoot) {
    TempTree t;
    t.file("build/app.py", "x = 1\n").file("notes.txt").file("big.py", std::string(5242881, ' '));
    // The file's own folder name is not tested: only components below the root are.
    auto d = run_discovery(t.path("build/app.py"));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.files, Files{t.path("build/app.py").native()});
    // Roots that are neither folders nor Python files are errors that name them.
    ASSERT_EQ(::mkfifo(t.path("pipe.py").c_str(), 0600), 0);
    for (const std::string& root : {t.path("notes.txt").string(), t.path("build/app.py").string() + "/",
                                   t.path("pipe.py").string(), std::string("/dev/null")}) {
        SCOPED_TRACE(root);
        const auto refused = run_discovery(root);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, "cannot analyse " + root + ": not a folder or a Python file");
    }
    d = run_discovery(t.path("big.py"));
    EXPECT_EQ(d.files, Files{});
    EXPECT_EQ(d.warnings, "warning: skipped 1 oversized Python file(s) (>5242880 bytes)\n");
    // The exclude patterns see an empty relative text and the full path.
    Settings s;
    s.exclude = {"*/build/*"};
    EXPECT_EQ(run_discovery(t.path("build/app.py"), s).files, Files{});
    s.exclude = {"**/"};
    EXPECT_EQ(run_discovery(t.path("build/app.py"), s).files, Files{});
}

TEST(DiscoverFiles, IgnoreFilesInsideAndOutsideGitWorkTrees) {
    TempTree t;
    for (const char* base : {"plain", "repo"}) {
        const std::string b = base;
        t.file(b + "/.gitignore", "gen_*.py\nout/\n")
            .file(b + "/.ignore", "scratch.py\n")
            .file(b + "/gen_a.py").file(b + "/scratch.py").file(b + "/keep.py").file(b + "/out/o.py")
            .file(b + "/sub/.ignore", "!scratch.py\n").file(b + "/sub/scratch.py");
    }
    t.dir("repo/.git/info").file("repo/.git/info/exclude", "local_*.py\n").file("repo/local_x.py");

    EXPECT_EQ(run_discovery(t.path("plain")).files,
              (Files{"gen_a.py", "keep.py", "out/o.py", "sub/scratch.py"}));
    EXPECT_EQ(run_discovery(t.path("repo")).files, (Files{"keep.py", "sub/scratch.py"}));
    // Starting below the work tree's top still honours it and the ancestors' files.
    EXPECT_EQ(run_discovery(t.path("repo/sub")).files, (Files{"scratch.py"}));
    t.file("repo/sub/gen_b.py").file("repo/sub/local_y.py").file("repo/sub/scratch2.py");
    t.file("repo/.ignore", "scratch*.py\n");
    EXPECT_EQ(run_discovery(t.path("repo/sub")).files, (Files{"scratch.py"}));
}

TEST(DiscoverFiles, WorkTreeBoundaries) {
    TempTree t;
    // A .gitignore above the work tree's top is not git's business.
    t.file(".gitignore", "*.py\n").file("repo/.git/HEAD").file("repo/a.py");
    // A nested repository does not inherit the outer one's rules, only its own.
    t.file("repo/.gitignore", "b.py\n").file("repo/inner/.git/HEAD").file("repo/inner/b.py")
        .file("repo/inner/c.py").file("repo/inner/.gitignore", "c.py\n").file("repo/b.py");
    // A linked work tree: .git is a file naming the repository folder, whose common
    // folder holds info/exclude.
    t.file("linked/.git", "gitdir: ../store/worktrees/linked\n")
        .file("store/worktrees/linked/commondir", "../..\n")
        .file("store/info/exclude", "local.py\n")
        .file("linked/local.py").file("linked/shared.py");
    EXPECT_EQ(run_discovery(t.path("repo")).files, (Files{"a.py", "inner/b.py"}));
    EXPECT_EQ(run_discovery(t.path("linked")).files, (Files{"shared.py"}));
}

TEST(DiscoverFiles, IgnoredFolderIsNotEnteredSoNothingInsideCounts) {
    TempTree t;
    t.file(".ignore", "vendor/\n").link("vendor/link.py", "x.py").file("vendor/big.py", std::string(5242881, ' '))
        .file("x.py");
    // An unreadable folder that is ignored is never opened either.
    t.dir("vendor/locked");
    ::chmod(t.path("vendor/locked").c_str(), 0);
    const auto d = run_discovery(t.root());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.files, Files{"x.py"});
    EXPECT_EQ(d.warnings, "");
}

TEST(DiscoverFiles, VeryDeepTreesAreWalkedCompletely) {
    // Past a few hundred levels folders are reopened by path rather than held open; the
    // rules, the links and the size guard must work the same down there.
    TempTree t;
    std::string deep;
    for (int i = 0; i < 260; ++i) deep += "d/";
    t.file(deep + "leaf.py").file(deep + "skip_me.py").file(deep + ".ignore", "skip_me.py\n")
        .link(deep + "link.py", "leaf.py").file(deep + "big.py", std::string(5242881, ' '));
    const auto d = run_discovery(t.root());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.files, Files{deep + "leaf.py"});
    EXPECT_EQ(d.warnings,
              "warning: skipped 1 oversized Python file(s) (>5242880 bytes)\n"
              "warning: skipped 1 symlink path(s)\n");
}

TEST(DiscoverFiles, FailsOnlyForTheRootAndNamesUnreadableFoldersBelowIt) {
    TempTree t;
    const auto missing = run_discovery(t.path("nope"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "cannot access " + t.path("nope").native() + ": No such file or directory");
    EXPECT_EQ(missing.warnings, "");

    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    // A folder below the root that cannot be read ends nothing: it is named, with the
    // reason, in one warning after the counts, and the rest of the tree is analysed.
    t.file("a.py").link("l.py", "a.py").dir("sub/locked").file("z/b.py");
    ::chmod(t.path("sub/locked").c_str(), 0);
    const auto locked = run_discovery(t.root());
    ASSERT_TRUE(locked.ok) << locked.error;
    EXPECT_EQ(locked.files, (Files{"a.py", "z/b.py"}));
    EXPECT_EQ(locked.warnings,
              "warning: skipped 1 symlink path(s)\n"
              "warning: cannot read 1 folder(s), left out of the analysis: sub/locked (Permission denied)\n");

    // Skipped folders are walked after their siblings; the folders are still named in
    // path order.
    t.dir("node_modules/locked").dir("z/locked");
    ::chmod(t.path("node_modules/locked").c_str(), 0);
    ::chmod(t.path("z/locked").c_str(), 0);
    const auto several = run_discovery(t.root());
    ASSERT_TRUE(several.ok) << several.error;
    EXPECT_EQ(several.files, (Files{"a.py", "z/b.py"}));
    EXPECT_EQ(several.warnings,
              "warning: skipped 1 symlink path(s)\n"
              "warning: cannot read 3 folder(s), left out of the analysis: node_modules/locked (Permission denied), "
              "sub/locked (Permission denied), z/locked (Permission denied)\n");
    // The root itself is another matter: nothing would be left to analyse.
    ::chmod(t.path("z").c_str(), 0);
    const auto root = run_discovery(t.path("z"));
    EXPECT_FALSE(root.ok);
    EXPECT_EQ(root.error, "cannot read directory " + t.path("z").native() + ": Permission denied");
}

// The files come with their sizes, and the caller hears that no more files will come
// once only the root's skipped folders are left, whose links are counted after it. Where
// there are none, it hears so at the end of the walk; and it hears it just once.
TEST(DiscoverFiles, SaysWhenNoMoreFilesCanComeBeforeCountingLinksInSkippedFolders) {
    TempTree t;
    t.file("a.py", "x = 1\n")
        .file("pkg/b.py", std::string(1000, '#'))
        .file("pkg/__pycache__/b.cpython-311.pyc")
        .link("pkg/__pycache__/l.py", "../b.py")
        .link("venv/lib/one.py", "../../a.py")
        .link("venv/lib/two.py", "../../a.py")
        .file("z.py");
    std::vector<std::string> events;
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    const Status walked = discover_each(
        t.root(), Settings{}, sink,
        [&](std::filesystem::path&& path, std::uint64_t bytes) {
            events.push_back(path.filename().native() + " " + std::to_string(bytes));
        },
        [&] { events.push_back("no more files"); });
    std::fclose(sink);
    ASSERT_TRUE(walked.ok());
    EXPECT_EQ(events, (Files{"a.py 6", "b.py 1000", "z.py 0", "no more files"}));

    // The links below venv were still counted after that.
    const auto d = run_discovery(t.root());
    EXPECT_EQ(d.warnings, "warning: skipped 3 symlink path(s)\n");
}

TEST(DiscoverFiles, StopsAtTheFileLimit) {
    TempTree t;
    // MAX_FILES files exactly: all kept, and the warning printed although none was left.
    for (int d = 0; d < 50; ++d) {
        t.dir("d" + std::to_string(d));
        for (int f = 0; f < 1000; ++f) {
            const std::string p = t.path("d" + std::to_string(d) + "/f" + std::to_string(f) + ".py").native();
            FILE* fp = std::fopen(p.c_str(), "w");
            ASSERT_NE(fp, nullptr);
            std::fclose(fp);
        }
    }
    auto d = run_discovery(t.root());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.files.size(), 50000u);
    EXPECT_EQ(d.warnings, "warning: reached max file limit (50000); remaining files skipped\n");
    EXPECT_TRUE(std::is_sorted(d.files.begin(), d.files.end(), [](const std::string& a, const std::string& b) {
        return discover::path_less(a, b);
    }));

    // Links after the last kept file are not counted; one in a skipped folder before it
    // is, although such folders are walked after their siblings.
    t.file("extra.py").link("late_link.py", "extra.py").link("build/early.py", "../extra.py");
    t.link("zz/node_modules/late.py", "../../extra.py");
    d = run_discovery(t.root());
    EXPECT_EQ(d.files.size(), 50000u);
    EXPECT_EQ(d.warnings,
              "warning: reached max file limit (50000); remaining files skipped\n"
              "warning: skipped 1 symlink path(s)\n");

    // A caller that asks what was left out gets the files after the limit too; it hears
    // once that no more files come, and still gets no more than the limit.
    LeftOutFiles left_out;
    std::size_t found = 0;
    int done = 0;
    std::FILE* sink = std::tmpfile();
    const Status walked = discover_each(
        t.root(), {}, sink, [&](std::filesystem::path&&, std::uint64_t) { ++found; }, [&] { ++done; }, &left_out);
    std::fclose(sink);
    ASSERT_TRUE(walked.ok());
    EXPECT_EQ(found, 50000u);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(left_out_lines(left_out), (Files{"build/early.py: a symbolic link", "extra.py: past the file limit",
                                              "late_link.py: a symbolic link",
                                              "zz/node_modules/late.py: a symbolic link"}));
}

}  // namespace
}  // namespace vestigo
