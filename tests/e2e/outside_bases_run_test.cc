// Base classes from outside the tree, as a user meets them: the note that says where they
// were read from, and a wrong python_paths entry.

#include <gtest/gtest.h>

#include <string>

#include "support/python_environment.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

// Nothing in the tree calls either method of AppChecks. setUp is expected to be excused by the
// base class read from .venv, while planted_helper has to be listed as a finding.
TEST(OutsideBasesRun, TextReportSaysWhereBasesWereReadFromOtherFormatsDoNot) {
    testing::TempTree tree;
    testing::write_environment(tree, testing::unittest_stand_in());
    tree.file("test_app.py",
              "import unittest\n"
              "class AppChecks(unittest.TestCase):\n"
              "    def setUp(self):\n"
              "        pass\n"
              "    def planted_helper(self):\n"
              "        pass\n");
    const std::string note = "note: reading base classes from .venv (Python 3.12)\n";
    const ProcessResult text = run_vestigo({"find", tree.root().string()});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.err.find(note), std::string::npos) << text.err;
    EXPECT_NE(text.out.find("planted_helper"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("setUp"), std::string::npos) << text.out;
    // Only standard error is checked for these two formats: the run must still succeed, but
    // without the note.
    for (const char* format : {"json", "sarif"}) {
        SCOPED_TRACE(format);
        const ProcessResult other = run_vestigo({"find", tree.root().string(), "--format", format});
        ASSERT_EQ(other.exit_code, 0) << other.err;
        EXPECT_EQ(other.err.find("note: reading base classes"), std::string::npos) << other.err;
    }
}

TEST(OutsideBasesRun, WrongPythonPathsEntryFailsNamingIt) {
    struct Case {
        const char* entry;
        const char* error;
    };
    // Two ways for an entry to be wrong: `nowhere` is never created, while `app.py` is written in
    // each iteration and so exists, but as a file.
    const Case cases[] = {
        {"nowhere", "error: python_paths: `nowhere` does not exist\n"},
        {"app.py", "error: python_paths: `app.py` is not a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        testing::TempTree tree;
        tree.file("app.py", "x = 1\n").file("vestigo.toml", std::string("python_paths = [\"") + c.entry + "\"]\n");
        const ProcessResult run = run_vestigo({"find", tree.root().string()});
        EXPECT_EQ(run.exit_code, 1);
        // Both streams are compared whole, so the error has to be the only line on standard error
        // and no part of a report may be printed.
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace vestigo
