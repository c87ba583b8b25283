/*
 * Checks gitignore-style matching in two ways. A table of file contents and paths pins down how
 * lines are read: comments, escapes, anchoring, directory-only rules and which rule wins. A second
 * test reads each pattern twice, once into an IgnoreFile and once into a bare IgnoreRule, and
 * holds the answer of match() against glob_match over a grid of patterns and texts. Neither test
 * touches the disk, as the contents are passed in as strings.
 */
#include "discover/ignore_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/glob.h"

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
    // None and Whitelist are distinct answers: with "*.py" followed by "!keep.py", keep.py gives
    // Whitelist and not None, so a path brought back by a rule can be told from one that no rule
    // matches.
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

// Every text is first held against the literal parts of each pattern, which must never
// turn away a text the pattern matches: the answers equal those of the pattern alone.
TEST(IgnoreFile, QuickTestsAgreeWithThePattern) {
    // No pattern here is a comment, a negation or directory-only, so a match can only mean Ignore
    // and is_dir can stay false below.
    const std::vector<std::string> patterns = {
        "foo", "foo*", "*.pyc", "*.un~", "a?c", "[ab]x", "\\*lit", "a*b*c", "a*a", "x/**/y", "**/foo",
        "foo/**", "lib/*.so", "src/*.o", "a/b", "?", "*", "**", "foo\\", "*?x",
    };
    const std::vector<std::string> texts = {
        "", "foo", "foox", "xfoo", "f", "a.pyc", ".pyc", "x.un~", "abc", "ac", "ax", "bx", "cx", "*lit", "xlit",
        "abxc", "abc", "a", "aa", "x/y", "x/z/y", "xy", "foo/bar", "lib/a.so", "lib/a/b.so", "src/x.o", "a/b",
        "a/b/c", "q", "qx", "foo\\",
    };
    for (const std::string& pattern : patterns) {
        IgnoreRule rule;
        ASSERT_TRUE(parse_ignore_line(pattern, &rule)) << pattern;
        const IgnoreFile file(pattern + "\n");
        for (const std::string& text : texts) {
            if (text.empty()) continue;
            SCOPED_TRACE(pattern + " ~ " + text);
            const std::size_t slash = text.rfind('/');
            const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
            const bool expected = glob_match(rule.pattern, rule.anchored ? text : name);
            EXPECT_EQ(file.match(text, false), expected ? IgnoreMatch::Ignore : IgnoreMatch::None);
        }
    }
}

}  // namespace
}  // namespace vestigo::discover
