#include "match/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace vestigo {
namespace {

TEST(GlobMatch, FollowsGitWildmatchWithPathnames) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    };
    const Case cases[] = {
        {"*.py", "a.py", true},
        {"*.py", "a.pyc", false},
        {"*.py", "d/a.py", false},  // "*" stops at "/"
        {"a?c", "abc", true},
        {"a?c", "a/c", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "dx", true},
        {"[^a-c]x", "bx", false},
        {"[]]x", "]x", true},
        {"[a-]x", "-x", true},
        {"[[:digit:]]x", "7x", true},
        {"[[:digit:]]x", "ax", false},
        {"a[/]b", "a/b", false},
        {"[a", "[a", false},  // unclosed class matches nothing
        {"\\*x", "*x", true},
        {"\\*x", "ax", false},
        {"foo\\", "foo\\", false},  // trailing lone backslash matches nothing
        {"Foo", "foo", false},
        {"**/foo", "foo", true},
        {"**/foo", "a/b/foo", true},
        {"**/foo", "a/xfoo", false},
        {"a/**", "a/b/c", true},
        {"a/**", "a", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/xb", false},
        {"a**b", "axxb", true},  // not a whole component: acts as "*"
        {"a**b", "ax/yb", false},
        {"a/**b", "a/x/b", false},
        {"**", "x/y/z", true},
        {"*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"**/**/**/**/**/**/x", "a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/y", false},
        // Runs of "**" components mean one.
        {"**/**/foo", "foo", true},
        {"**/**/foo", "a/b/foo", true},
        {"a/**/**/b", "a/b", true},
        {"a/**/**/**/b", "a/x/y/b", true},
        {"a/**/**", "a/b/c", true},
        {"a/**/**", "a", false},
        // Not runs where the first is no whole component: cut to one, these would fail.
        {"x**/**/y", "xa/b/y", true},
        {"\\**/**/y", "*a/b/y", true},  // a quoted star, then a star
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        EXPECT_EQ(glob_match(c.pattern, c.path), c.match);
    }
}

// Several "**" each take any number of folders; tried every way of sharing a deep path out
// among them, this test had not finished after half a minute (an ignore file is outside
// input).
TEST(GlobMatch, ManyDoubleStarsAgainstDeepPathsStayFast) {
    std::string deep;
    for (int i = 0; i < 80; ++i) deep += "a/";
    std::string spread;  // "**/a/**/a/.../**/b"
    for (int i = 0; i < 25; ++i) spread += "**/a/";
    std::string stacked;  // "/**/**/.../**/b", and a run of a hundred thousand of them
    for (int i = 0; i < 30; ++i) stacked += "/**";
    std::string huge;
    for (int i = 0; i < 100000; ++i) huge += "**/";
    const struct {
        std::string pattern;
        std::string path;
        bool match;
    } cases[] = {
        {spread + "b", deep + "c", false},
        {spread + "b", deep + "b", true},
        {spread + "*", deep + "c", true},
        {"/a" + stacked + "/b", "/" + deep + "c", false},
        {"/a" + stacked + "/b", "/" + deep + "b", true},
        {huge + "c", deep + "c", true},
        {huge + "b", deep + "c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 40));
        EXPECT_EQ(glob_match(c.pattern, c.path), c.match);
    }
}

}  // namespace
}  // namespace vestigo
