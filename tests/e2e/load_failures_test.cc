// Files the analysis cannot load or parse are named on standard error, where and why, in
// every report format; a tree none of whose files parses is not reported as clean.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

// Discovery order is path order: a.py, legacy.py, old.py, pkg/z.py.
void write_mixed_tree(TempTree& tree) {
    tree.file("a.py", "def helper():\n    return 1\n")
        // Latin-1 bytes: not UTF-8, whatever the coding line says.
        .file("legacy.py", "# -*- coding: latin-1 -*-\nname = \"caf\xe9\"\n")
        // A Python 2 print statement on line 3; the string starts at column 11.
        .file("old.py", "import os\n\nif True: print \"x\"\n")
        // Non-ASCII text before the error (at "def"): columns count characters, not bytes.
        .file("pkg/z.py", "s = '\xC3\xA9\xC3\xA9'; def\n");
}

TEST(LoadFailures, NamedOnStandardErrorInEveryFormat) {
    TempTree tree;
    write_mixed_tree(tree);
    for (const char* format : {"text", "json", "sarif"}) {
        SCOPED_TRACE(format);
        ProcessResult run = run_vestigo({"find", tree.root().string(), "--format", format});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // Each line names the file, a one-based position for syntax errors, and the reason.
        const std::string lines[] = {"warning: legacy.py: cannot load: not valid UTF-8\n",
                                     "warning: old.py:3:16: cannot parse: ", "warning: pkg/z.py:1:11: cannot parse: "};
        std::size_t last = 0;
        for (const std::string& line : lines) {
            const std::size_t at = run.err.find(line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << run.err;
            EXPECT_GE(at, last) << run.err;
            last = at;
        }
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
        EXPECT_NE(run.out.find("helper"), std::string::npos) << run.out;
    }
}

TEST(LoadFailures, FixNamesThemToo) {
    TempTree tree;
    write_mixed_tree(tree);
    ProcessResult run = run_vestigo({"fix", "--dry-run", tree.root().string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.rfind("warning: legacy.py: cannot load: not valid UTF-8\nwarning: old.py:3:16: ", 0), 0u)
        << run.err;
}

TEST(LoadFailures, TreeWhereNothingParsesIsNotReportedClean) {
    TempTree tree;
    tree.file("one.py", "print \"py2\"\n").file("two.py", "exec \"code\"\n");
    ProcessResult text = run_vestigo({"find", tree.root().string()});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out, "No file could be parsed (2 file(s) failed); nothing was analysed.\n");
    EXPECT_EQ(text.err.rfind("warning: one.py:1:7: cannot parse: ", 0), 0u) << text.err;
    EXPECT_NE(text.err.find("\nwarning: two.py:1:6: cannot parse: "), std::string::npos) << text.err;

    for (const char* format : {"json", "sarif"}) {
        SCOPED_TRACE(format);
        ProcessResult run = run_vestigo({"find", tree.root().string(), "--format", format});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::string summary = "warning: no file could be parsed (2 file(s) failed); nothing was analysed\n";
        ASSERT_GE(run.err.size(), summary.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - summary.size()), summary) << run.err;
    }

    // An empty tree is clean, as before; so is one where some file parses.
    TempTree empty;
    ProcessResult clean = run_vestigo({"find", empty.root().string()});
    EXPECT_EQ(clean.out, "No dead code found (0 files, 0 definitions).\n");
    EXPECT_EQ(clean.err, "");
}

}  // namespace
}  // namespace vestigo
