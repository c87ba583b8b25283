/*
 * Checks glob_match against a table of patterns and paths, covering stars, classes, escapes and
 * "**", where each row stands alone and a failing one does not stop the rest.
 */
#include "discover/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace vestigo::discover {
namespace {

TEST(GlobMatch, FollowsGitWildmatchWithPathnames) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    };
    // The last two rows also guard the running time: with many stars and no possible match, a
    // matcher that retries every split would take exponentially long. In "[]]x" a "]" right after
    // the bracket is a member of the class, not its end.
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
    };
    for (const Case& c : cases) {
        // A failed comparison shows only two booleans, so the trace names the row.
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        EXPECT_EQ(glob_match(c.pattern, c.path), c.match);
    }
}

}  // namespace
}  // namespace vestigo::discover
