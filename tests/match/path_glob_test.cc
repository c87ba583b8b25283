/*
 * Runs tables of globs and paths through the compiled glob type and through the helper that takes
 * a list of raw patterns. The compiled form has two steps: compile gives an optional that is empty
 * for a malformed pattern, and matches is called on the value inside it. The helper takes pattern
 * strings directly, and a malformed one may still match there as plain wildcard text. A row that
 * expects a match from the helper therefore does not prove that its pattern compiles.
 */
#include "match/path_glob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestigo {
namespace {

TEST(PathGlob, MatchesWholePathWithComponentAwareDoubleStar) {
    struct Case {
        const char* pattern;
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"**/versions/*.py", "versions/x.py", true},
        {"**/versions/*.py", "a/versions/x.py", true},
        {"**/versions/*.py", "a/versions/b/x.py", true},  // `*` crosses "/"
        {"**/versions/*.py", "xversions/x.py", false},
        {"**/versions/*.py", "versions/x.pyc", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "ab", false},
        {"a/**", "a/x/y", true},
        {"a/**", "b/x", false},
        {"**", "", true},
        {"**", "any/thing", true},
        {"a**b", "a/x/b", true},  // inside a component `**` is `*`
        {"**b", "b", true},
        {"**b", "x/b", true},
        {"*/x", "x", false},
        {"a?c", "a/c", true},
        {"a?c", "ac", false},
        {"a?c", "aéc", true},  // one character, two bytes
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "dx", true},
        {"[!a-c]x", "ax", false},
        {"[]]", "]", true},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[{,}]", ",", true},  // braces are plain members inside a class
        {"{src,lib}/*.py", "lib/a.py", true},
        {"{src,lib}/*.py", "doc/a.py", false},
        {"x{,.py}", "x", true},
        {"x{,.py}", "x.py", true},
        {"{**/a,b}", "p/q/a", true},
        {"a,b", "a,b", true},  // a comma outside braces is literal
        {"Foo.py", "foo.py", false},
        {"é*", "éa/b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        auto glob = PathGlob::compile(c.pattern);
        // An empty optional must not be dereferenced below, so a pattern that fails to compile
        // ends the test here and the later rows do not run.
        ASSERT_TRUE(glob.has_value());
        EXPECT_EQ(glob->matches(c.path), c.expected);
    }
}

TEST(PathGlob, RejectsUnclosedClassesUnbalancedBracesAndNesting) {
    // In "[]" the "]" straight after the bracket is a member, as in "[]]" above, so the class is
    // still open. "}{" has equal counts, but its closer comes first.
    for (const char* pattern : {"[ab", "[", "[!", "[]", "{a,b", "a}", "{a,{b}}", "}{", "{"}) {
        SCOPED_TRACE(pattern);
        EXPECT_FALSE(PathGlob::compile(pattern).has_value());
    }
}

TEST(PathMatchesGlobs, TriesGlobThenAnywhereFormThenWildcard) {
    struct Case {
        std::vector<std::string> patterns;
        const char* path;
        bool expected;
    };
    // One hit from one pattern is enough, and an empty list matches nothing. "[x]" shows two
    // routes: path "x" matches it as a class, path "[x]" as literal text.
    const Case cases[] = {
        {{"plugins/*.py"}, "plugins/a.py", true},
        {{"plugins/*.py"}, "plugins/sub/a.py", true},
        {{"plugins/*.py"}, "lib/plugins/a.py", true},  // through "**/plugins/*.py"
        {{"plugins/*.py"}, "core/a.py", false},
        {{"plugins/*.py"}, "myplugins/a.py", false},
        {{"db/**"}, "db/x.py", true},
        {{"db/**"}, "a/b/db/x.py", true},
        {{"db/**"}, "adb/x.py", false},
        {{"db/**"}, "app/db.py", false},
        {{"core/a.py", "plugins/*.py"}, "plugins/a.py", true},
        {{}, "a.py", false},
        // Backslashes count as "/" on both sides.
        {{"plugins\\*.py"}, "plugins/a.py", true},
        {{"plugins/*.py"}, "plugins\\a.py", true},
        // An invalid glob still matches through the plain wildcard test.
        {{"[ab*"}, "[abc", true},
        {{"[ab*"}, "a", false},
        {{"{x*"}, "{xy", true},
        // The wildcard test is also tried for valid globs: brackets are literal there.
        {{"[x]"}, "[x]", true},
        {{"[x]"}, "x", true},
        {{"**/versions/*.py", "**/versions/**/*.py", "**/alembic/**/*.py",
          "**/migrations/versions/*.py", "**/migrations/**/*.py"},
         "migrations/versions/0001_init.py", true},
        {{"**/versions/*.py", "**/versions/**/*.py", "**/alembic/**/*.py",
          "**/migrations/versions/*.py", "**/migrations/**/*.py"},
         "app/db.py", false},
    };
    for (const Case& c : cases) {
        // Failures name the path first and then its patterns, since a row can hold several.
        std::string trace = c.path;
        for (const auto& p : c.patterns) trace += " | " + p;
        SCOPED_TRACE(trace);
        EXPECT_EQ(path_matches_globs(c.path, c.patterns), c.expected);
    }
}

}  // namespace
}  // namespace vestigo
