/*
 * Tests the GitHub output at two levels. Tables of cases drive the escaping and path-prefix
 * helpers directly; then the built program runs as a child process on a temporary tree, and its
 * standard output is compared byte for byte. That last test puts awkward names on disk, so the
 * escaping has to hold all the way from the file system to the printed command.
 */
#include "report/github_annotations.h"

#include <gtest/gtest.h>

#include <string>

#include "report_fixtures.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

TEST(GithubAnnotations, EscapesWhatTheRunnerWouldReadAsSyntax) {
    struct Case {
        const char* text;
        const char* data;
        const char* property;
    };
    // Both forms turn % into %25, so a literal %0A becomes %250A and cannot be taken for an
    // escaped line feed. Only the property form also escapes colon and comma, which separate the
    // parts of a command.
    const Case cases[] = {
        {"plain/path.py", "plain/path.py", "plain/path.py"},
        {"100%", "100%25", "100%25"},
        {"%0A", "%250A", "%250A"},
        {"a\nb\r\nc", "a%0Ab%0D%0Ac", "a%0Ab%0D%0Ac"},
        {"c:/x,y.py", "c:/x,y.py", "c%3A/x%2Cy.py"},
        {"::warning ::", "::warning ::", "%3A%3Awarning %3A%3A"},
        {"caf\xC3\xA9 \"q\"", "caf\xC3\xA9 \"q\"", "caf\xC3\xA9 \"q\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(github_escape_data(c.text), c.data);
        EXPECT_EQ(github_escape_property(c.text), c.property);
    }
}

TEST(GithubAnnotations, PathsAreRelativeToTheWorkingDirectoryWhenBelowIt) {
    testing::TempTree tree;
    tree.file("repo/src/app.py");
    const auto root = tree.root();
    struct Case {
        std::filesystem::path root;
        std::filesystem::path cwd;
        std::string prefix;
    };
    // A prefix is either empty or ends in a slash, ready for a finding's path to follow. A root
    // that is not below the working directory, its parent included, keeps its absolute path; from
    // "/" only the leading slash goes.
    const Case cases[] = {
        {root / "repo", root / "repo", ""},
        {root / "repo/src", root / "repo", "src/"},
        {root / "repo/src/app.py", root / "repo", "src/"},  // a file as the root: its folder
        {root / "repo/src/app.py", root / "repo/src", ""},
        {root / "repo", root / "repo/src", (root / "repo").string() + "/"},
        {root / "repo2", root / "repo", (root / "repo2").string() + "/"},  // a sibling sharing a prefix
        {root / "repo", "/", (root / "repo").string().substr(1) + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root.string() + " from " + c.cwd.string());
        EXPECT_EQ(github_path_prefix(c.root, c.cwd), c.prefix);
    }
}

TEST(GithubAnnotations, OneWorkflowCommandPerFindingWithAwkwardFileNames) {
    testing::TempTree tree;
    // The second line is eight characters long, so the one-based end below is endLine=2,
    // endColumn=9.
    const char* const source = "def _dead():\n    pass\n";
    tree.file("proj/a,b:c%d.py", source).file("proj/line\nbreak.py", source).file("proj/plain.py", source);
    const ProcessResult r = run_process({VESTIGO_BINARY, "find", "proj", "--format", "github"}, tree.root());
    // Findings do not alter the exit code: three here and none in the clean run both give 0.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "::warning file=proj/a%2Cb%3Ac%25d.py,line=1,col=1,endLine=2,endColumn=9,title=DC001 unused-function"
              "::Function '_dead' is never referenced in the workspace\n"
              "::warning file=proj/line%0Abreak.py,line=1,col=1,endLine=2,endColumn=9,title=DC001 unused-function"
              "::Function '_dead' is never referenced in the workspace\n"
              "::warning file=proj/plain.py,line=1,col=1,endLine=2,endColumn=9,title=DC001 unused-function"
              "::Function '_dead' is never referenced in the workspace\n");

    // Nothing found: nothing printed, not even a summary the runner would show as a log line.
    tree.file("clean/app.py", "print(1)\n");
    const ProcessResult clean = run_process({VESTIGO_BINARY, "find", "clean", "--format", "github"}, tree.root());
    EXPECT_EQ(clean.exit_code, 0);
    EXPECT_EQ(clean.out, "");
}

}  // namespace
}  // namespace vestigo
