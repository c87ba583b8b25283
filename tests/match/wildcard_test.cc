/*
 * Checks the plain wildcard matcher, where "*" takes any run of characters, separators included,
 * and "?", brackets and backslashes stand for themselves.
 */
#include "match/wildcard.h"

#include <gtest/gtest.h>

namespace vestigo {
namespace {

struct Case {
    const char* pattern;
    const char* text;
    bool expected;
};

TEST(WildcardMatch, OnlyStarIsSpecialAndWholeTextIsMatched) {
    // "*ab" on "aab" needs a second try: with the star empty, "b" meets the second "a", so the
    // star must take one "a". "a*a" fails on "a" because one character cannot serve both ends.
    const Case cases[] = {
        {"", "", true},         {"", "a", false},          {"*", "", true},
        {"**", "anything", true}, {"a*", "a", true},        {"a*", "abc", true},
        {"a*", "ba", false},    {"*a", "ba", true},        {"*a", "ab", false},
        {"a*b*c", "abc", true}, {"a*b*c", "aXbYc", true},  {"a*b*c", "abbc", true},
        {"a*b*c", "acb", false}, {"test_*", "test_", true}, {"handle_*", "Handle_x", false},
        {"a?", "a?", true},     {"a?", "ab", false},       {"[x]", "[x]", true},
        {"[x]", "x", false},    {"*.py", "pkg/sub/x.py", true}, {"*.py", "pkg\\sub\\x.py", true},
        {"pkg/*", "pkg\\x.py", false}, {"é*", "éa", true},  {"*é", "aé", true},
        {"abcd", "abc", false}, {"*x*", "yyxyy", true},    {"*x*", "yyy", false},
        {"*ab", "aab", true},   {"a*a", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.expected);
    }
}

}  // namespace
}  // namespace vestigo
