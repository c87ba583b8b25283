// Settings that would be dropped without a word are warned about, and roots that hold
// nothing to analyse are errors that name them.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

TEST(SettingsWarnings, NameTheUnknownKeyOrCodeAndTheRunGoesOn) {
    testing::TempTree tree;
    tree.file("a.py", "def main():\n    pass\n");
    // `DC01` is the one ignore entry that may be warned about: `ep005` has to be accepted in lower
    // case, and `X100` is a code that the entry_rules table in this same file defines.
    tree.file("vestigo.toml",
              "entry_name = [\"main\"]\nignore = [\"DC01\", \"ep005\", \"X100\"]\n"
              "[[entry_rules]]\ncode = \"X100\"\nnames = [\"main\"]\n");
    ProcessResult found = run_vestigo({"find", tree.root().string()});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    EXPECT_EQ(found.err, "warning: " + tree.path("vestigo.toml").string() + ": unknown setting `entry_name`\n" +
                             "warning: `ignore` names `DC01`, which is no rule code\n");
}

TEST(SettingsErrors, AMessageWithANulByteIsPrintedWhole) {
    testing::TempTree tree;
    tree.file("a.py", "x = 1\n");
    // The length is passed because a std::string built from the bare literal would end at the NUL,
    // after 13 characters; all 25 are needed to get the NUL and the text behind it into the file.
    tree.file("vestigo.toml", std::string("exclude = [\"a\0b\"] # tail\n", 25));
    ProcessResult found = run_vestigo({"find", tree.root().string()});
    EXPECT_EQ(found.exit_code, 1);
    const std::size_t nul = found.err.find('\0');
    ASSERT_NE(nul, std::string::npos) << found.err;
    EXPECT_TRUE(found.err.starts_with("error: " + tree.path("vestigo.toml").string() + ": TOML parse error"));
    EXPECT_NE(found.err.find("# tail", nul), std::string::npos) << "the message was cut at the NUL";
    EXPECT_TRUE(found.err.ends_with("\n"));
}

TEST(Roots, ThatAreNeitherFoldersNorPythonFilesAreErrors) {
    testing::TempTree tree;
    tree.file("a.py", "x = 1\n").file("notes.txt", "");
    // A plain blocking open of a FIFO for reading waits until a writer appears, and this one never
    // gets a writer, so the root has to be rejected without such an open.
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
    // The trailing slash asks for a.py as a folder, which it is not.
    for (const std::string& root : {tree.path("a.py").string() + "/", tree.path("pipe").string(),
                                   tree.path("notes.txt").string(), std::string("/dev/null")}) {
        SCOPED_TRACE(root);
        ProcessResult found = run_vestigo({"find", root});
        EXPECT_EQ(found.exit_code, 1);
        EXPECT_EQ(found.err, "error: cannot analyse " + root + ": not a folder or a Python file\n");
    }
}

}  // namespace
}  // namespace vestigo
