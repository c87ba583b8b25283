/*
 * Tests the list of known findings that is used to hide them later: matching it against fresh
 * findings, writing it to JSON, reading it back, and the errors for files that cannot be used. In
 * the round trip, findings are turned into a baseline and saved, then read again and applied to
 * the same findings, which must all vanish. Matching goes by path, kind and qualified name with a
 * count, not by line, so a finding that moved stays known.
 */
#include "report/baseline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_fixtures.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::make_finding;
using testing::TempTree;

// The short name is what follows the last dot. Without a dot, rfind gives npos, adding 1 wraps to
// 0, and the whole name is used.
Finding at(DefinitionKind kind, std::string qualname, std::string path, std::uint32_t line) {
    std::string name = qualname.substr(qualname.rfind('.') + 1);
    return make_finding(kind, name, qualname, path, {{line, 0}, {line + 1, 0}}, 70);
}

// The line number is in the text because several findings share path and name; it shows which of
// them stayed.
std::vector<std::string> names(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings) out.push_back(f.path.str() + ":" + f.qualname + "@" + std::to_string(f.range.start.line));
    return out;
}

TEST(Baseline, HidesByPathKindAndQualnameUpToItsCount) {
    Baseline baseline;
    baseline.add("a.py", DefinitionKind::Function, "a.f");
    baseline.add("a.py", DefinitionKind::Variable, "a.X", 2);
    baseline.add("gone.py", DefinitionKind::Class, "gone.C");

    // Moved to other lines and with other ids, the known findings still match; the same
    // name of another kind or file does not; the third X is one more than the baseline knew.
    std::vector<Finding> findings = {
        at(DefinitionKind::Function, "a.f", "a.py", 40),  at(DefinitionKind::Method, "a.f", "a.py", 41),
        at(DefinitionKind::Variable, "a.X", "a.py", 50),  at(DefinitionKind::Variable, "a.X", "a.py", 51),
        at(DefinitionKind::Variable, "a.X", "a.py", 52),  at(DefinitionKind::Function, "a.f", "b.py", 1),
    };
    // Edits `findings` in place and keeps the order of what remains. The allowance is spent front
    // to back: X at 50 and 51 use it up, so the one at 52 stays. With a.f at 40, that makes three
    // hidden.
    const BaselineSummary summary = baseline.apply(findings);
    EXPECT_EQ(names(findings), (std::vector<std::string>{"a.py:a.f@41", "a.py:a.X@52", "b.py:a.f@1"}));
    EXPECT_EQ(summary.hidden, 3u);
    EXPECT_EQ(summary.stale, 1u);  // gone.C
}

TEST(Baseline, WrittenSortedAndReadBack) {
    TempTree dir;
    // The two pkg.b.X findings merge into one entry of count 2. The pkg/a.py entries show that
    // kind sorts before qualified name, since by name alone the quote mark would come ahead of f.
    const std::vector<Finding> findings = {
        at(DefinitionKind::Variable, "pkg.b.X", "pkg/b.py", 3), at(DefinitionKind::Function, "pkg.a.f", "pkg/a.py", 9),
        at(DefinitionKind::Variable, "pkg.b.X", "pkg/b.py", 1), at(DefinitionKind::Method, "pkg.a.\"q\"", "pkg/a.py", 2),
    };
    ASSERT_TRUE(write_baseline(baseline_of(findings), dir.path("known.json")).ok());
    // An exact comparison, so key order, indentation and the final newline are part of the format.
    EXPECT_EQ(testing::read_text(dir.path("known.json")),
              "{\n"
              "  \"findings\": [\n"
              "    {\n"
              "      \"count\": 1,\n"
              "      \"kind\": \"function\",\n"
              "      \"path\": \"pkg/a.py\",\n"
              "      \"qualname\": \"pkg.a.f\"\n"
              "    },\n"
              "    {\n"
              "      \"count\": 1,\n"
              "      \"kind\": \"method\",\n"
              "      \"path\": \"pkg/a.py\",\n"
              "      \"qualname\": \"pkg.a.\\\"q\\\"\"\n"
              "    },\n"
              "    {\n"
              "      \"count\": 2,\n"
              "      \"kind\": \"variable\",\n"
              "      \"path\": \"pkg/b.py\",\n"
              "      \"qualname\": \"pkg.b.X\"\n"
              "    }\n"
              "  ],\n"
              "  \"version\": 1\n"
              "}\n");
    Result<Baseline> read = read_baseline(dir.path("known.json"));
    ASSERT_TRUE(read.ok()) << read.error().render();
    // size() counts findings, not entries: 1 + 1 + 2 = 4 from three entries.
    EXPECT_EQ(read.value().size(), 4u);
    // apply() removes what it matches, so it works on a copy of the constant list.
    std::vector<Finding> again = findings;
    const BaselineSummary summary = read.value().apply(again);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(summary.hidden, 4u);
    EXPECT_EQ(summary.stale, 0u);

    ASSERT_TRUE(write_baseline(Baseline{}, dir.path("empty.json")).ok());
    EXPECT_EQ(testing::read_text(dir.path("empty.json")), "{\n  \"findings\": [],\n  \"version\": 1\n}\n");
}

TEST(Baseline, BrokenFilesAreErrorsNamingTheFile) {
    TempTree dir;
    dir.dir("folder.json");
    struct Case {
        const char* name;
        const char* text;  // nullptr: no such file
        std::string error;
    };
    // One quoted path serves the whole table, since the loop reuses the same b.json.
    const std::string f = "'" + dir.path("b.json").string() + "'";
    // The two parse errors point one past the end of the text: fourteen characters put the failure
    // at column 15, and an empty file puts it at column 1.
    const Case cases[] = {
        {"missing", nullptr, "cannot read baseline " + f + ": No such file or directory"},
        {"empty", "", "baseline " + f + " is not valid: parse error at line 1, column 1: syntax error while parsing "
                      "value - unexpected end of input; expected '[', '{', or a literal"},
        {"not JSON", "{\"findings\": [", "baseline " + f + " is not valid: parse error at line 1, column 15: syntax "
                                          "error while parsing value - unexpected end of input; expected '[', '{', "
                                          "or a literal"},
        {"a list", "[]", "baseline " + f + " is not valid: expected a JSON object"},
        {"no version", "{\"findings\": []}", "baseline " + f + " is not valid: expected \"version\": 1"},
        {"another version", "{\"version\": 2, \"findings\": []}",
         "baseline " + f + " is not valid: expected \"version\": 1"},
        {"no findings", "{\"version\": 1}", "baseline " + f + " is not valid: expected a \"findings\" array"},
        {"entry not an object", "{\"version\": 1, \"findings\": [1]}",
         "baseline " + f + " is not valid: findings[0]: expected an object"},
        {"entry without qualname",
         "{\"version\": 1, \"findings\": [{\"path\": \"a.py\", \"kind\": \"function\", \"count\": 1}]}",
         "baseline " + f + " is not valid: findings[0]: expected the strings \"path\", \"kind\" and \"qualname\""},
        {"unknown kind",
         "{\"version\": 1, \"findings\": [{\"path\": \"a.py\", \"kind\": \"module\", \"qualname\": \"a\", \"count\": 1}]}",
         "baseline " + f + " is not valid: findings[0]: unknown kind \"module\""},
        {"zero count",
         "{\"version\": 1, \"findings\": [{\"path\": \"a.py\", \"kind\": \"class\", \"qualname\": \"a.C\", \"count\": 0}]}",
         "baseline " + f + " is not valid: findings[0]: expected a positive integer \"count\""},
        {"negative count",
         "{\"version\": 1, \"findings\": [{\"path\": \"a.py\", \"kind\": \"class\", \"qualname\": \"a.C\", \"count\": -1}]}",
         "baseline " + f + " is not valid: findings[0]: expected a positive integer \"count\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's file, so a row with null text really meets a missing file; an
        // empty string still creates one and leads to a parse error instead.
        std::filesystem::remove(dir.path("b.json"));
        if (c.text) dir.file("b.json", c.text);
        Result<Baseline> read = read_baseline(dir.path("b.json"));
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().render(), c.error);
    }
    // A directory exists but cannot be read as a file, so the message carries a different system
    // error from the missing-file row.
    Result<Baseline> folder = read_baseline(dir.path("folder.json"));
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().render(), "cannot read baseline '" + dir.path("folder.json").string() + "': Is a directory");

    // Missing parent directories are not created, so the write fails with the system's own text.
    const Status unwritable = write_baseline(Baseline{}, dir.path("no/such/dir/b.json"));
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(unwritable.error().render(),
              "cannot write baseline '" + dir.path("no/such/dir/b.json").string() + "': No such file or directory");
}

}  // namespace
}  // namespace vestigo
