// Python files the analysis did not read still run and still import: fix must keep what
// they name, and keep everything that code it could not read at all may name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Creates `folders` nested below `root`, one at a time relative to the last (a full path
// longer than the system allows cannot be created in one call), and `content` in a file
// `name` at the bottom.
void write_deep_file(const std::filesystem::path& root, const std::vector<std::string>& folders, const std::string& name,
                     const std::string& content) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::string& folder : folders) {
        ASSERT_EQ(::mkdirat(fd, folder.c_str(), 0755), 0);
        const int next = ::openat(fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(fd);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(file);
}

TEST(FixWithUnseenFiles, KeepsWhatFilesLeftOutOfTheAnalysisName) {
    testing::TempTree outside;
    outside.file("user.py", "from lib import helper_linked\nhelper_linked()\n");
    // A name at the very end of a file over the size limit: it is read past the first blocks.
    std::string big(5u << 20, '#');
    big += "\nhelper_big()";
    std::vector<std::string> deep(24, std::string(200, 'd'));
    const struct {
        const char* name;     // the definition only that file uses
        const char* message;  // the skipped line fix gives for it
    } cases[] = {
        {"helper_build", "lib.py:helper_build: kept, named in build/lib/tool.py which the analysis left out (in a skipped folder)"},
        {"helper_venv", "lib.py:helper_venv: kept, named in pkg/venv/lib/site.py which the analysis left out (in a skipped folder)"},
        {"helper_node", "lib.py:helper_node: kept, named in web/node_modules/n/x.py which the analysis left out (in a skipped folder)"},
        {"helper_linked", "lib.py:helper_linked: kept, named in linked.py which the analysis left out (a symbolic link)"},
        {"helper_big", "lib.py:helper_big: kept, named in big.py which the analysis left out (over the size limit)"},
        {"helper_deep", "which failed to parse"},
    };
    for (const char* mode : {"--dry-run", "--yes"}) {
        SCOPED_TRACE(mode);
        testing::TempTree tree;
        std::string lib;
        for (const auto& c : cases) lib += "def " + std::string(c.name) + "():\n    return 1\n\n\n";
        lib += "def unused():\n    return 2\n";
        tree.file("lib.py", lib)
            .file("build/lib/tool.py", "import lib\nlib.helper_build()\n")
            .file("pkg/venv/lib/site.py", "from lib import helper_venv\n")
            .file("web/node_modules/n/x.py", "helper_node\n")
            .link("linked.py", (outside.root() / "user.py").native())
            .file("big.py", big);
        write_deep_file(tree.root(), deep, "deep.py", "from lib import helper_deep\n");

        const ProcessResult found = run_vestigo({"find", tree.root().string()});
        ASSERT_EQ(found.exit_code, 0) << found.err;
        for (const auto& c : cases) EXPECT_TRUE(contains(found.out, "'" + std::string(c.name) + "' is unused")) << c.name;
        // How many files the skipped folders held is said once.
        EXPECT_TRUE(contains(found.err, "warning: left out 3 Python file(s) in tool and environment folders")) << found.err;

        const ProcessResult fixed = run_vestigo({"fix", mode, tree.root().string()});
        ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
        for (const auto& c : cases) {
            EXPECT_TRUE(contains(fixed.err, c.message)) << c.name << "\n" << fixed.err;
            EXPECT_FALSE(contains(fixed.out, "'" + std::string(c.name) + "'")) << fixed.out;
        }
        EXPECT_TRUE(contains(fixed.out, "function 'unused' in lib.py")) << fixed.out;
        const std::string after = testing::read_text(tree.path("lib.py"));
        for (const auto& c : cases) EXPECT_TRUE(contains(after, "def " + std::string(c.name) + "():")) << after;
        EXPECT_EQ(contains(after, "def unused"), std::string(mode) == "--dry-run") << after;
    }
}

// A definition kept for code the analysis did not see stays in the source, and so does
// what it uses, however the unseen code came to be unseen.
TEST(FixWithUnseenFiles, WhatAKeptDefinitionUsesStaysToo) {
    const std::string lib =
        "def entry():\n    return _middle()\n\n\ndef _middle():\n    return _leaf()\n\n\n"
        "def _leaf():\n    return 1\n\n\ndef _alone():\n    return 2\n";
    const struct {
        const char* label;
        const char* path;
        const char* content;
        const char* why;
    } cases[] = {
        {"failed to parse", "old.py", "from lib import entry\nprint entry()\n", "old.py which failed to parse"},
        {"in a skipped folder", "build/tool.py", "from lib import entry\n",
         "build/tool.py which the analysis left out (in a skipped folder)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempTree tree;
        tree.file("lib.py", lib).file(c.path, c.content);
        const ProcessResult fixed = run_vestigo({"fix", "--yes", tree.root().string()});
        ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
        EXPECT_TRUE(contains(fixed.err, std::string("skipped: lib.py:entry: kept, named in ") + c.why + "\n"
                                        "skipped: lib.py:_middle: kept, used by lib.entry in lib.py, which stays\n"
                                        "skipped: lib.py:_leaf: kept, used by lib._middle in lib.py, which stays\n"))
            << fixed.err;
        EXPECT_EQ(testing::read_text(tree.path("lib.py")), lib.substr(0, lib.find("def _alone")));
    }
}

// The superuser reads everything, so the runs that must meet a locked file or folder drop
// to a user that the permissions stop.
class FixWithUnreadableCode : public ::testing::Test {
protected:
    void SetUp() override {
        // Open to others, as a run as another user needs.
        ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
        tree.file("lib.py",
                  "def short():\n    return 1\n\n\n"
                  "def a_name_longer_than_the_file():\n    return 2\n");
        ASSERT_EQ(::chmod(tree.path("lib.py").c_str(), 0644), 0);
        // No outside library either: which one the other user's PATH leads to would add a
        // note line to what the tests compare.
        tree.file("vestigo.toml", "python_paths = []\n");
        ASSERT_EQ(::chmod(tree.path("vestigo.toml").c_str(), 0644), 0);
        // The file to fix belongs to the user fix runs as, or it is left alone.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(tree.path("lib.py").c_str(), 65534, 65534), 0);
        }
    }
    testing::TempTree tree;
};

TEST_F(FixWithUnreadableCode, AFileKeepsEveryNameItIsLongEnoughToHold) {
    tree.file("secret.py", "short");  // five bytes: it may name `short`, nothing longer
    ASSERT_EQ(::chmod(tree.path("secret.py").c_str(), 0), 0);
    const auto fixed = run_vestigo_unprivileged({"fix", "--dry-run", tree.root().string()});
    if (!fixed) GTEST_SKIP() << "cannot run as a user whom permissions stop";
    ASSERT_EQ(fixed->exit_code, 0) << fixed->err;
    EXPECT_TRUE(contains(fixed->err, "warning: secret.py: cannot read: ")) << fixed->err;
    EXPECT_TRUE(contains(fixed->err,
                         "skipped: kept 1 definition(s) that code which cannot be read may use: secret.py (Permission "
                         "denied)\n"))
        << fixed->err;
    EXPECT_TRUE(contains(fixed->out, "Would remove function 'a_name_longer_than_the_file' in lib.py")) << fixed->out;
    EXPECT_FALSE(contains(fixed->out, "'short'")) << fixed->out;
}

TEST_F(FixWithUnreadableCode, AFolderThatCannotBeListedIsNamedAndKeepsEverything) {
    tree.file("locked/inner.py", "from lib import short\n").file("open/user.py", "import lib\n");
    ASSERT_EQ(::chmod(tree.path("open").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tree.path("locked").c_str(), 0700), 0);
    const auto found = run_vestigo_unprivileged({"find", tree.root().string()});
    if (!found) GTEST_SKIP() << "cannot run as a user whom permissions stop";
    // The rest of the tree is still analysed.
    ASSERT_EQ(found->exit_code, 0) << found->err;
    EXPECT_EQ(found->err, "warning: cannot read 1 folder(s), left out of the analysis: locked (Permission denied)\n");
    EXPECT_TRUE(contains(found->out, "function 'short' is unused")) << found->out;

    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        const auto fixed = run_vestigo_unprivileged({"fix", "--dry-run", "--format", format, tree.root().string()});
        ASSERT_TRUE(fixed);
        ASSERT_EQ(fixed->exit_code, 0) << fixed->err;
        const std::string line = "kept 2 definition(s) that code which cannot be read may use: locked/ (Permission denied)";
        EXPECT_TRUE(contains(std::string(format) == "text" ? fixed->err : fixed->out, line)) << fixed->err << fixed->out;
        EXPECT_FALSE(contains(fixed->out, "Would remove function")) << fixed->out;
        EXPECT_FALSE(contains(fixed->out, "\"kind\": \"function\"")) << fixed->out;
    }
}

}  // namespace
}  // namespace vestigo
