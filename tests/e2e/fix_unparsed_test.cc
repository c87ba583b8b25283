// A file the analysis cannot parse still uses what it names: fix must not cut those
// definitions, though find reports them.

#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

const char* const LIB =
    "def helper():\n    return 1\n\n\n"
    "def unused():\n    return 2\n\n\n"
    "class Box:\n    def method(self):\n        return 3\n";

// How the two files that failed are named on standard error.
const char* const UNPARSED_WARNINGS =
    "warning: legacy.py: cannot load: not valid UTF-8\n"
    "warning: old.py:2:7: cannot parse: ";

void make_tree(testing::TempTree& tree) {
    // Latin-1 with its coding line, which the analysis refuses as not UTF-8; and a Python 2
    // print statement, a syntax error.
    tree.file("legacy.py", "# -*- coding: latin-1 -*-\nfrom lib import helper\nprint(\"caf\xe9\", helper())\n");
    tree.file("old.py", "import lib\nprint lib.Box().method()\n");
    tree.file("lib.py", LIB);
}

TEST(FixWithUnparsedFiles, KeepsWhatTheyNameAndSaysSo) {
    for (const char* mode : {"--yes", "--dry-run"}) {
        SCOPED_TRACE(mode);
        testing::TempTree tree;
        make_tree(tree);

        ProcessResult found = run_vestigo({"find", tree.root().string()});
        ASSERT_EQ(found.exit_code, 0) << found.err;
        EXPECT_NE(found.out.find("function 'helper' is unused"), std::string::npos) << found.out;

        ProcessResult fixed = run_vestigo({"fix", mode, tree.root().string()});
        ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
        // The files that failed are named first, then what was kept for them.
        EXPECT_EQ(fixed.err.rfind(UNPARSED_WARNINGS, 0), 0u) << fixed.err;
        EXPECT_EQ(fixed.err.substr(fixed.err.find("skipped: ")),
                  "skipped: lib.py:helper: kept, named in legacy.py which failed to parse\n"
                  "skipped: lib.py:Box: kept, named in old.py which failed to parse\n"
                  "skipped: lib.py:method: kept, named in old.py which failed to parse\n");
        EXPECT_NE(fixed.out.find("function 'unused' in lib.py"), std::string::npos) << fixed.out;
        EXPECT_EQ(fixed.out.find("'helper'"), std::string::npos) << fixed.out;
        EXPECT_EQ(fixed.out.find("'method'"), std::string::npos) << fixed.out;
        EXPECT_EQ(fixed.out.find("'Box'"), std::string::npos) << fixed.out;
        const std::string lib = testing::read_text(tree.path("lib.py"));
        EXPECT_NE(lib.find("def helper():"), std::string::npos) << lib;
        EXPECT_NE(lib.find("class Box:\n    def method(self):"), std::string::npos) << lib;
        EXPECT_EQ(lib.find("def unused():") == std::string::npos, std::string(mode) == "--yes") << lib;
    }
}

TEST(FixWithUnparsedFiles, JsonListsTheKeptDefinitionsUnderSkipped) {
    testing::TempTree tree;
    make_tree(tree);
    ProcessResult fixed = run_vestigo({"fix", "--dry-run", "--format", "json", tree.root().string()});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    EXPECT_EQ(fixed.err.rfind(UNPARSED_WARNINGS, 0), 0u) << fixed.err;
    EXPECT_EQ(fixed.err.find("skipped: "), std::string::npos) << fixed.err;
    EXPECT_NE(fixed.out.find("  \"skipped\": [\n"
                             "    \"lib.py:helper: kept, named in legacy.py which failed to parse\",\n"
                             "    \"lib.py:Box: kept, named in old.py which failed to parse\",\n"
                             "    \"lib.py:method: kept, named in old.py which failed to parse\"\n"
                             "  ]"),
              std::string::npos)
        << fixed.out;
}

}  // namespace
}  // namespace vestigo
