/*
 * Checks the comments that silence findings: which codes a directive names, and which definitions
 * it reaches. The tests build up from prefix and code list, through a directive within one line,
 * to the walk upwards from a definition and the directives for a whole file. Alongside them,
 * `may_hold_directive` is held to one rule: it must accept each text in which the tables expect a
 * directive to take effect, because a wrong no would lose that directive.
 */
#include "config/suppression.h"

#include <gtest/gtest.h>

#include <string>

namespace vestigo {
namespace {

// The flag alone carries the meaning; the empty set beside it does not stand for "no codes".
CodeSet all_codes() { return CodeSet{true, {}}; }
CodeSet codes(std::set<std::string> held) { return CodeSet{false, std::move(held)}; }

// Gives one text for each result, so that a failing row can be read. Each code is followed by a
// space, so a code spelled "all" would print as "all " and not be taken for the flag. The set is
// sorted, so the order in which a directive lists its codes does not matter.
std::string describe(const std::optional<CodeSet>& set) {
    if (!set) return "none";
    if (set->all) return "all";
    std::string out;
    for (const std::string& code : set->codes) out += code + " ";
    return out;
}

// An empty rest means that the text was exactly the prefix, while nullopt means that it does not
// start with it. Only case is forgiven: a space before the colon is a mismatch.
TEST(StripPrefixIgnoreCase, ComparesAsciiCaseInsensitively) {
    EXPECT_EQ(strip_prefix_ignore_case("VESTIGO: keep", "vestigo:"), std::optional<std::string_view>(" keep"));
    EXPECT_EQ(strip_prefix_ignore_case("noqa", "NOQA"), std::optional<std::string_view>(""));
    EXPECT_EQ(strip_prefix_ignore_case("noq", "noqa"), std::nullopt);
    EXPECT_EQ(strip_prefix_ignore_case("vestigo : keep", "vestigo:"), std::nullopt);
}

// DC00 is a shortened and DC0011 a lengthened DC001; neither may match, so comparing by prefix
// would be wrong in both directions.
TEST(CodeSet, CoversWholeCodesIgnoringCase) {
    const CodeSet set = codes({"DC001", "E501"});
    EXPECT_TRUE(set.covers("dc001"));
    EXPECT_TRUE(set.covers("DC001"));
    EXPECT_FALSE(set.covers("DC00"));
    EXPECT_FALSE(set.covers("DC0011"));
    EXPECT_FALSE(set.covers("DC002"));
    EXPECT_TRUE(all_codes().covers("DC004"));
}

// A list with nothing left after trimming means all codes, so an empty pair of brackets covers as
// much as no list at all. Words are not checked against known codes: " # explained" gives the two
// codes # and EXPLAINED, which simply match no finding.
TEST(ParseCodeList, SplitsTrimsAndUpperCases) {
    struct Case {
        const char* text;
        CodeSet expected;
    };
    // Brackets are dropped around single pieces as well as around the list, so `: [[a]], ]b[`
    // gives A and B. In the row with Unicode spaces the literal is cut before DC001 because a hex
    // escape takes in every hex digit that follows, and D, C, 0 and 1 are all hex digits.
    const Case cases[] = {
        {"", all_codes()},
        {" \t ", all_codes()},
        {"::  [[ ]]", all_codes()},
        {": , ,", all_codes()},
        {": [] ", all_codes()},
        {": DC001", codes({"DC001"})},
        {":dc001", codes({"DC001"})},
        {"[DC001]", codes({"DC001"})},
        {": [DC001, DC002]", codes({"DC001", "DC002"})},
        {": E501 DC001,dc001", codes({"E501", "DC001"})},
        {" # explained", codes({"#", "EXPLAINED"})},
        {"er", codes({"ER"})},
        {": [[a]], ]b[", codes({"A", "B"})},
        // Unicode White_Space separates and trims (NBSP, ideographic space, line separator).
        {"\xC2\xA0:\xE3\x80\x80" "DC001\xE2\x80\xA8" "dc002\xC2\x85", codes({"DC001", "DC002"})},
        // Non-ASCII letters keep their case; a byte-order mark is not whitespace.
        {"é,\xEF\xBB\xBF", codes({"é", "\xEF\xBB\xBF"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(parse_code_list(c.text)), describe(c.expected));
    }
}

// The rules differ by directive. `noqa` needs nothing between itself and the code, so noqaDC001
// works, while the word after `vestigo:` must be whole, so keeper is not keep. After such a word a
// reason may follow: "keep  called from the C extension" covers all codes, but "keep DC002 called
// from C" covers DC002 alone.
TEST(LineSuppresses, RecognisesLineDirectives) {
    struct Case {
        const char* line;
        bool covers_dc001;
    };
    // Each row asks about DC001, so false means either that there is no directive or that it names
    // other codes.
    const Case cases[] = {
        {"def f():  #noqa", true},
        {"def f():  # NOQA", true},
        {"def f():  # noqa:", true},
        {"def f():  # noqa: []", true},
        {"def f():  # noqa: DC001", true},
        {"def f():  # noqa:dc001", true},
        {"def f():  # noqa[DC001]", true},
        {"def f():  # noqa: [DC001, DC002]", true},
        {"def f():  # noqa: E501 DC001", true},
        {"def f():  # noqaDC001", true},
        {"def f():  # noqa: E501", false},
        {"def f():  # noqa: vestigo", false},
        // Every comment of the line is read.
        {"def f():  # noqa # explained", true},
        {"def f():  # vestigo: keep", true},
        {"def f():  # vestigo:used", true},
        {"def f():  # VESTIGO: Allow", true},
        {"def f():  # vestigo: noqa DC001", true},
        {"def f():  # vestigo: ignore DC002", false},
        {"def f():  # vestigo: keeper", false},
        {"def f():  # vestigo : keep", false},
        {"def f():  # vestigo: frobnicate", false},
        {"def f():  # type: ignore  # noqa", true},
        {"def f():  # type: ignore  # noqa: E501", false},
        {"x = \"#\"  # noqa", true},
        {"x = \"#fff\"  # vestigo: keep", true},
        {"def f():  # vestigo: keep  called from the C extension", true},
        {"def f():  # vestigo: keep DC002 called from C", false},
        {"def f():  # vestigo: ignore-file", false},
        {"def f():  # vestigo:noqa-file DC001", false},
        {"def f():  # noqa-file", false},
        {"def f():", false},
        {"", false},
        // The first "#" may sit inside a string literal; the rest of the line then has to
        // read as a code list.
        {"doc = \"\"\"# noqa", true},
        {"x = \"# noqa\"", false},
        {"def f(x=\"# noqa\"): pass", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(line_suppresses(c.line, "DC001"), c.covers_dc001);
        // The cheap first test may never rule out a line that holds a directive.
        if (c.covers_dc001) {
            // Checked in this direction only: a line that does not cover DC001 may still hold a
            // directive, as `# noqa: E501` does.
            EXPECT_TRUE(may_hold_directive(c.line));
        }
    }
    // The table has this line as false for DC001; asking for DC002 shows that the directive was
    // read and not passed over.
    EXPECT_TRUE(line_suppresses("def f():  # vestigo: ignore DC002", "DC002"));
}

// keep and used also make the definition an entry point; the other words only hide it.
TEST(LineKeeps, OnlyKeepAndUsedKeep) {
    struct Case {
        const char* line;
        bool keeps_dc001;
    };
    // A code at the start of the reason narrows the directive: "used DC002 by the plugin loader"
    // does not keep DC001, while a reason without a code leaves all codes covered.
    const Case cases[] = {
        {"def f():  # vestigo: keep", true},
        {"def f():  # vestigo:used", true},
        {"def f():  # VESTIGO: Keep: DC001", true},
        {"def f():  # vestigo: keep [DC001, DC003]", true},
        {"def f():  # vestigo: keep DC003", false},
        {"def f():  # vestigo: keep  called from the C extension", true},
        {"def f():  # vestigo: used DC001 by the plugin loader", true},
        {"def f():  # vestigo: used DC002 by the plugin loader", false},
        {"x = \"#fff\"  # vestigo: keep", true},
        {"def f():  # type: ignore  # vestigo: keep", true},
        // Near misses: hiding-only words, a longer word, a file-level form.
        {"def f():  # noqa", false},
        {"def f():  # vestigo: ignore", false},
        {"def f():  # vestigo: allow", false},
        {"def f():  # vestigo: noqa", false},
        {"def f():  # vestigo: keeper", false},
        {"def f():  # vestigo: usedless", false},
        {"def f():  # vestigo : keep", false},
        {"def f():  # vestigo: ignore-file", false},
        {"def f():  # keep", false},
        {"def f():", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(line_keeps(c.line, "DC001"), c.keeps_dc001);
        // Whatever keeps also hides.
        if (c.keeps_dc001) {
            EXPECT_TRUE(line_suppresses(c.line, "DC001"));
        }
    }
}

TEST(IsLineKept, LooksWhereSuppressionLooks) {
    const SourceLines lines(
        "x = 1\n"
        "# vestigo: keep\n"
        "@decorator\n"
        "def kept():\n"
        "    pass\n"
        "# noqa\n"
        "def hidden():\n"
        "    pass\n");
    EXPECT_TRUE(is_line_kept(lines, 3, "DC001"));
    EXPECT_TRUE(is_line_suppressed(lines, 3, "DC001"));
    EXPECT_FALSE(is_line_kept(lines, 6, "DC001"));
    EXPECT_TRUE(is_line_suppressed(lines, 6, "DC001"));
    // A line number past the end is answered with false.
    EXPECT_FALSE(is_line_kept(lines, 99, "DC001"));
}

// A file-level directive has to stand on a line of its own, but may be anywhere in the file. Codes
// from several directives are united, and one directive without codes makes the result "all",
// whatever the others name. No directive is nullopt, which differs from "all".
TEST(FileSuppression, MergesEveryFileLevelDirective) {
    struct Case {
        const char* source;
        std::optional<CodeSet> expected;
    };
    // The two rows with a byte-order mark belong together: the mark spoils a directive on the
    // first line only, and one on a later line is still found.
    const Case cases[] = {
        {"x = 1\n", std::nullopt},
        {"", std::nullopt},
        {"# vestigo: ignore-file\n", all_codes()},
        {"   #  VESTIGO:IGNORE-FILE  \r\nx = 1", all_codes()},
        {"# vestigo: file-ignore DC001\nx = 1\n# vestigo: noqa-file DC004\n", codes({"DC001", "DC004"})},
        {"# vestigo: file-ignore DC001\n# vestigo: ignore-file\n# vestigo: noqa-file DC004\n", all_codes()},
        {"# vestigo: ignore-file: [dc002]", codes({"DC002"})},
        // Trailing comments after code, other directives and near misses are not file-level.
        {"x = 1  # vestigo: ignore-file\n", std::nullopt},
        {"# vestigo: keep\n# noqa\n# vestigo : ignore-file\n# vestigo ignore-file\n", std::nullopt},
        // A byte-order mark is not whitespace, so a directive behind it is not found.
        {"\xEF\xBB\xBF# vestigo: ignore-file\n", std::nullopt},
        {"\xEF\xBB\xBFx = 1\n# vestigo: ignore-file\n", all_codes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(describe(file_suppression(c.source)), describe(c.expected));
        if (c.expected) {
            EXPECT_TRUE(may_hold_directive(c.source));
        }
    }
}

// A text passes only if a # is followed by `noqa` or by `vestigo:` with its colon. The row
// starting with `noqa =` holds both words but no #, and "# vestigo keep" lacks the colon.
TEST(MayHoldDirective, RulesOutTextsWithoutOne) {
    const char* without[] = {
        "",
        "x = 1\n",
        "def f():  # type: ignore\n",
        "# no qa\n# vestigo keep\n# vestig: keep\n",
        "noqa = 'vestigo: keep'\n",
        "#",
    };
    for (const char* text : without) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(may_hold_directive(text));
    }
    // Whatever comes between the mark and the word, and however the word is cased.
    const char* with[] = {
        "x = 1\r\n  #\u3000NoQA\n", "x = 1\n#vestigo:", "# x\n#NOQA", "#\tVestigo: keep",
        "# \f noqa",                  "#\x0bnoqa",        "#\xC2\xA0noqa", "## x\n#  \t  noqa: DC001",
    };
    // The quick test has to skip the same kinds of space as the full reading, among them vertical
    // tab, form feed, no-break space and U+3000. A # without a directive, as in "## x", must not
    // end the search.
    for (const char* text : with) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(may_hold_directive(text));
    }
}

TEST(IsLineSuppressed, WalksBlankCommentAndDecoratorLinesAbove) {
    struct Case {
        const char* name;
        const char* source;
        std::uint32_t line;
        bool expected;
    };
    const Case cases[] = {
        {"directive on the definition line", "x = 1\ndef f():  # noqa\n    pass\n", 1, true},
        {"no directive", "x = 1\ndef f():\n    pass\n", 1, false},
        {"comment line above the decorators", "# vestigo: keep\n@app.route('/')\n@cache\ndef f():\n", 3, true},
        {"directive on a decorator line", "@app.route('/')  # noqa: DC001\n@cache\ndef f():\n", 2, true},
        {"code line above the run counts", "x = 1  # noqa\n\n# plain comment\n\ndef f():\n", 4, true},
        {"walk stops at the first code line", "x = 1  # noqa\ny = 2\ndef f():\n", 2, false},
        {"directive for another code", "# noqa: DC002\ndef f():\n", 1, false},
        {"first line of the file", "def f():  # vestigo: used\n", 0, true},
        {"walk reaches the top of the file", "\n# just words\ndef f():\n", 2, false},
        {"line past the end", "def f():  # noqa\n", 1, false},
        {"final empty piece is no line", "# noqa\n", 1, false},
        // The closing line of a multi-line decorator is a code line and ends the walk.
        {"multi-line decorator hides lines above it",
         "# noqa\n@route(\n    '/x',  # noqa\n)\ndef f():\n", 4, false},
        {"line directly below a multi-line decorator",
         "@route(\n    '/x'\n)  # noqa\ndef f():\n", 3, true},
        {"directive past the definition line does not count", "def f():\n    pass  # noqa\n", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_line_suppressed(c.source, c.line, "DC001"), c.expected);
        // The overload for text and the one for lines already split must give the same answer.
        EXPECT_EQ(is_line_suppressed(SourceLines(c.source), c.line, "DC001"), c.expected);
    }
}

// Definition lines count "\r\n" and a lone "\r" as line ends, so the directive lookup must
// split the text at the same places or a directive lands on the wrong definition.
TEST(IsLineSuppressed, AgreesWithDefinitionLinesForEveryLineEnd) {
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        // PrintToString shows the line end as an escape; printed raw, the three traces would look
        // alike.
        SCOPED_TRACE(testing::PrintToString(std::string(eol)));
        const std::string source = std::string("x = 1") + eol + "def f():  # noqa" + eol + "    pass" + eol + eol +
                                   "def g():" + eol + "    pass" + eol;
        EXPECT_FALSE(is_line_suppressed(source, 0, "DC001"));
        EXPECT_TRUE(is_line_suppressed(source, 1, "DC001"));
        EXPECT_FALSE(is_line_suppressed(source, 4, "DC001"));
        const SourceLines lines(source);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[1], "def f():  # noqa");
        EXPECT_EQ(lines[3], "");
    }
    // A line feed after a lone carriage return ends one line, not two.
    const SourceLines mixed("a\r\rb\r\n\nc");
    // The ends are \r, \r, \r\n and \n, four in all, which gives the five pieces "a", "", "b", ""
    // and "c".
    ASSERT_EQ(mixed.size(), 5u);
    EXPECT_EQ(mixed[2], "b");
    EXPECT_EQ(mixed[4], "c");
    // Split at line feeds alone, this text would be one line that begins with code, and the
    // directive would count as a trailing comment.
    EXPECT_TRUE(file_suppression("x = 1\r# vestigo: ignore-file\rdef f(): pass\r").has_value());
}

}  // namespace
}  // namespace vestigo
