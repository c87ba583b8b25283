/*
 * Searches files in a temporary tree for names that findings carry, and checks which findings are
 * then held back from removal. `UnseenNames::search` records the source that names each word and
 * the files it could not read, and `keep_names_of_unseen_files` uses both to shorten the list of
 * findings. Some tests add unreadable entries by hand to control the reason and size without
 * relying on file permissions.
 */
#include "fix/unseen_names.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace vestigo {
namespace {

Finding finding(std::string name, std::string path, bool fixable = true) {
    Finding f;
    f.name = std::move(name);
    f.path = std::move(path);
    f.fixable = fixable;
    return f;
}

TEST(UnseenNames, FindsWholeWordsFirstSourceWinsAcrossReadBlocks) {
    testing::TempTree tree;
    // "straddle" starts three bytes before the end of the first 64 KiB block of the file.
    std::string long_file(65536 - 3, '#');
    long_file += "straddle(x)\n# ends with a name and no line break: last_word";
    tree.file("a.py", "# -*- coding: latin-1 -*-\nprint \"caf\xe9\", helper(x)\nobj.method\n")
        .file("b.py", "helper; other = getattr(m, 'by_string')\n")
        .file("sub/c.py", long_file)
        .link("l.py", "b.py");
    const std::vector<UnseenSource> sources = {
        {"a.py", "failed to parse"}, {"b.py", "is b"}, {"sub/c.py", "is c"}, {"l.py", "is a link"}, {"gone.py", "gone"}};
    // The second row must not be found: parts of words, a name joined by a dot, the empty name,
    // and `ends_with`, which the text has only with a space.
    const std::vector<std::string> names = {"helper",   "method", "by_string", "other", "straddle", "last_word",
                                            "help",     "elper",  "helper_x",  "obj.method", "", "ends_with"};
    const UnseenNames found = UnseenNames::search(tree.root(), sources, names, 2);
    const struct {
        const char* name;
        const char* source;  // null: not named
    } cases[] = {
        {"helper", "a.py"}, {"method", "a.py"}, {"by_string", "b.py"}, {"other", "b.py"},
        {"straddle", "sub/c.py"}, {"last_word", "sub/c.py"}, {"help", nullptr}, {"elper", nullptr},
        {"helper_x", nullptr}, {"obj.method", nullptr}, {"", nullptr}, {"ends_with", nullptr},
    };
    for (const auto& c : cases) {
        const UnseenSource* source = found.source_naming(c.name);
        if (c.source == nullptr) {
            EXPECT_EQ(source, nullptr) << c.name;
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences the pointer.
            ASSERT_NE(source, nullptr) << c.name;
            EXPECT_EQ(source->rel, c.source) << c.name;
        }
    }
    // A file that is gone holds no code; nothing was unreadable.
    EXPECT_TRUE(found.unreadable().empty());
    EXPECT_FALSE(found.unreadable_may_hold("anything"));
}

TEST(UnseenNames, WhatCannotBeReadMayHoldEveryNameItIsLongEnoughFor) {
    testing::TempTree tree;
    tree.dir("pkg");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a search that opened it that way would hang.
    ASSERT_EQ(::mkfifo(tree.path("pkg/pipe.py").c_str(), 0600), 0);
    UnseenNames fifo = UnseenNames::search(tree.root(), {{"pkg/pipe.py", "x"}}, {"name"});
    ASSERT_EQ(fifo.unreadable().size(), 1u);
    EXPECT_EQ(fifo.unreadable()[0].reason, "not a regular file");
    EXPECT_TRUE(fifo.unreadable_may_hold(std::string(1000, 'n')));  // its size says nothing

    UnseenNames sized;
    // A file of 5 bytes can hold "short" but not the 6 bytes of "longer". An entry without a size,
    // like the one added below, rules out no name.
    sized.add_unreadable({"small.py", "Permission denied", 5});
    const struct {
        const char* name;
        bool may_hold;
    } cases[] = {{"a", true}, {"short", true}, {"longer", false}};
    for (const auto& c : cases) EXPECT_EQ(sized.unreadable_may_hold(c.name), c.may_hold) << c.name;
    sized.add_unreadable({"locked/", "Permission denied", std::nullopt});
    EXPECT_TRUE(sized.unreadable_may_hold("longer"));
}

TEST(UnseenNames, KeepsNamedFixableFindingsInOrderThenOneLineForWhatCannotBeRead) {
    testing::TempTree tree;
    tree.file("broken.py", "from pkg import used_a, used_b\n");
    std::vector<std::string> names = {"used_a", "used_b", "free", "kept_x", "cut_this_long_one"};
    UnseenNames found = UnseenNames::search(tree.root(), {{"broken.py", "failed to parse"}}, names);
    found.add_unreadable({"secret.py", "Permission denied", 6});
    found.add_unreadable({"other.py", "Input/output error", 3});
    std::vector<Finding> findings = {
        finding("used_b", "pkg/m.py"),
        finding("cut_this_long_one", "pkg/m.py"),
        finding("used_a", "pkg/n.py"),
        finding("used_a", "pkg/o.py", /*fixable=*/false),
        finding("kept_x", "pkg/n.py"),
        finding("free", "pkg/n.py"),
    };
    // Findings that are kept leave the vector; what remains may still be cut. `kept_x` (6 bytes)
    // and `free` (4) fit into secret.py, while `cut_this_long_one` (17) fits into neither file and
    // remains. The summary line lists both unreadable files, though other.py with its 3 bytes
    // could hold neither name.
    const std::vector<std::string> messages = keep_names_of_unseen_files(findings, found);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "pkg/m.py:used_b: kept, named in broken.py which failed to parse",
                            "pkg/n.py:used_a: kept, named in broken.py which failed to parse",
                            "kept 2 definition(s) that code which cannot be read may use: secret.py (Permission "
                            "denied), other.py (Input/output error)",
                        }));
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].name, "cut_this_long_one");
    EXPECT_EQ(findings[1].path, "pkg/o.py");  // not fixable: left for the engine to drop silently
}

}  // namespace
}  // namespace vestigo
