#include "fix/blank_lines.h"

#include <gtest/gtest.h>

namespace vestigo {
namespace {

TEST(CollapseBlankLinesOutside, KeepsTwoBlankLinesOfEveryRun) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"a\n\n\n\nb\n", "a\n\n\nb\n"},
        {"a\n \n\t\n  \n\nb\n", "a\n \n\t\nb\n"},          // whitespace-only lines are blank; the first two stay as they were
        {"\n\n\n\n", "\n\n"},
        {"a\r\n\r\n\r\n\r\nb", "a\r\n\r\n\r\nb"},
        {"a\n\n\nb\n\n\n\nc\n\n", "a\n\n\nb\n\n\nc\n\n"},  // every run counts on its own
        {"a\n\n\n  ", "a\n\n\n"},                         // a final piece without a line break is a line
        {"a\n\xC2\xA0\n\xE3\x80\x80\n\n", "a\n\xC2\xA0\n\xE3\x80\x80\n"},  // Unicode white space
        {"a\n\n\n\xC2\xA9\n", "a\n\n\n\xC2\xA9\n"},
        {"a\n\n\nb\n\n\n", "a\n\n\nb\n\n\n"},  // runs of two: nothing to do
        {"", ""},
        {" \r\n\t\r\n", " \r\n\t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(collapse_blank_lines_outside(c.text, {}), c.expected);
        // The quick test that lets a caller skip collapsing says yes exactly when it would
        // change the text.
        EXPECT_EQ(has_three_blank_lines(c.text), c.expected != c.text);
    }
}

TEST(CollapseBlankLinesOutside, LeavesLinesInsideStringsAlone) {
    // x = """\n\n\n\nend"""\n\n\n\ny = 1\n
    const std::string text = "x = \"\"\"\n\n\n\nend\"\"\"\n\n\n\ny = 1\n";
    const ByteSpan strings[] = {{4, 17}};
    EXPECT_EQ(collapse_blank_lines_outside(text, strings), "x = \"\"\"\n\n\n\nend\"\"\"\n\n\ny = 1\n");
}

}  // namespace
}  // namespace vestigo
