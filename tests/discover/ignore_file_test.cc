#include "discover/ignore_file.h"

#include <gtest/gtest.h>

#include <string>

namespace vestigo::discover {
namespace {

TEST(IgnoreFile, ParsesLinesAsGitDoes) {
    struct Case {
        const char* content;
        const char* path;
        bool is_dir;
        IgnoreMatch expected;
    };
    using M = IgnoreMatch;
    const Case cases[] = {
        {"", "a.py", false, M::None},
        {"# a.py\n\n", "a.py", false, M::None},
        {"\\#a.py", "#a.py", false, M::Ignore},
        {"a.py   ", "a.py", false, M::Ignore},        // trailing spaces dropped
        {"a.py\\ ", "a.py ", false, M::Ignore},       // unless quoted
        {"a.py\\ ", "a.py", false, M::None},
        {"a.py\r\n", "a.py", false, M::Ignore},       // CRLF line ends
        {"a.py", "deep/er/a.py", false, M::Ignore},   // no slash: any level
        {"/a.py", "deep/a.py", false, M::None},       // leading slash anchors
        {"/a.py", "a.py", false, M::Ignore},
        {"d/a.py", "d/a.py", false, M::Ignore},       // middle slash anchors too
        {"d/a.py", "x/d/a.py", false, M::None},
        {"out/", "out", true, M::Ignore},
        {"out/", "out", false, M::None},              // directory-only
        {"out/", "src/out", true, M::Ignore},
        {"*.py\n!keep.py", "keep.py", false, M::Whitelist},
        {"!keep.py\n*.py", "keep.py", false, M::Ignore},  // last rule wins
        {"\\!bang.py", "!bang.py", false, M::Ignore},
        {"!", "!", false, M::None},
        {"/", "x", true, M::None},
        {"doc/**/*.py", "doc/a/b/c.py", false, M::Ignore},
        {"doc/**/*.py", "doc/c.py", false, M::Ignore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " | " + c.path);
        EXPECT_EQ(IgnoreFile(c.content).match(c.path, c.is_dir), c.expected);
    }
}

}  // namespace
}  // namespace vestigo::discover
