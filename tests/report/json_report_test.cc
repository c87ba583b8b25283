/*
 * Pins the JSON form of a report as exact text, then checks it from two other sides: a parser
 * reads it back, and the finding writer is compared with the same object made token by token. The
 * report tests share one two-finding report and go through capture_report, which writes to a
 * temporary file. Finding ids are computed in the expected texts, from the span 7..42 that
 * make_finding gives its findings, so the tests pin where an id stands and not how it is made. The
 * last test covers the value form, whose keys are sorted.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/finding_json.h"
#include "report_fixtures.h"

namespace vestigo {
namespace {

using testing::capture_report;
using testing::make_finding;

// A path with a quote, a backslash, a tab and a non-ASCII letter, and a non-ASCII name.
const char* const ODD_PATH = "we\"ird\\dir/t\tab \xC3\xA9.py";
// A hex escape in a C++ literal takes in all hex digits that follow it. Here the t ends \xA9; a
// name going on with a letter from a to f would need the literal split.
const char* const ODD_NAME = "m\xC3\xA9thode";

// The first finding is plain and the second carries the odd texts. They differ in kind, range and
// confidence too, so a value written for the wrong finding shows up in the comparison.
Report two_finding_report() {
    Report report;
    report.root = "/srv/proj";
    report.findings.push_back(make_finding(DefinitionKind::Function, "load_cache", "pkg.util.load_cache",
                                           "pkg/util.py", {{0, 0}, {1, 12}}, 70));
    report.findings.push_back(make_finding(DefinitionKind::Method, ODD_NAME, "x.C.m", ODD_PATH,
                                           {{3, 4}, {4, 8}}, 90));
    // In the order files, definitions, dead, parse errors. The four numbers differ, so two swapped
    // fields cannot pass unnoticed.
    report.stats = {3, 5, 2, 1};
    return report;
}

// The statistics stay in place as four zeros, so a reader meets the same keys whether or not there
// are findings.
TEST(JsonReport, NoFindingsKeepsTheArrayOnItsKeyLine) {
    Report report;
    report.root = "/srv/empty";
    report.stats = {0, 0, 0, 0};
    auto [status, text] = capture_report(report, OutputFormat::Json);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(text,
              "{\n"
              "  \"version\": 1,\n"
              "  \"root\": \"/srv/empty\",\n"
              "  \"findings\": [],\n"
              "  \"stats\": {\n"
              "    \"files\": 0,\n"
              "    \"definitions\": 0,\n"
              "    \"dead\": 0,\n"
              "    \"parse_errors\": 0\n"
              "  }\n"
              "}\n");
}

// The keys follow the order in which they are written, from id to fixable, and not the byte order
// that FindingJsonValue expects below. Positions stay as stored: the range {3, 4} to {4, 8}
// appears with the same numbers, with nothing added for display.
TEST(JsonReport, WritesFindingsInDeclaredKeyOrderWithZeroBasedPositions) {
    auto [status, text] = capture_report(two_finding_report(), OutputFormat::Json);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(text,
              "{\n"
              "  \"version\": 1,\n"
              "  \"root\": \"/srv/proj\",\n"
              "  \"findings\": [\n"
              "    {\n"
              "      \"id\": \"" + finding_id("pkg/util.py", DefinitionKind::Function, "pkg.util.load_cache", 7, 42) + "\",\n"
              "      \"kind\": \"function\",\n"
              "      \"name\": \"load_cache\",\n"
              "      \"qualname\": \"pkg.util.load_cache\",\n"
              "      \"path\": \"pkg/util.py\",\n"
              "      \"range\": {\n"
              "        \"start\": {\n"
              "          \"line\": 0,\n"
              "          \"character\": 0\n"
              "        },\n"
              "        \"end\": {\n"
              "          \"line\": 1,\n"
              "          \"character\": 12\n"
              "        }\n"
              "      },\n"
              "      \"confidence\": 70,\n"
              "      \"code\": \"DC001\",\n"
              "      \"message\": \"Function 'load_cache' is never referenced in the workspace\",\n"
              "      \"fixable\": true\n"
              "    },\n"
              "    {\n"
              "      \"id\": \"" + finding_id(ODD_PATH, DefinitionKind::Method, "x.C.m", 7, 42) + "\",\n"
              "      \"kind\": \"method\",\n"
              "      \"name\": \"m\xC3\xA9thode\",\n"
              "      \"qualname\": \"x.C.m\",\n"
              "      \"path\": \"we\\\"ird\\\\dir/t\\tab \xC3\xA9.py\",\n"
              "      \"range\": {\n"
              "        \"start\": {\n"
              "          \"line\": 3,\n"
              "          \"character\": 4\n"
              "        },\n"
              "        \"end\": {\n"
              "          \"line\": 4,\n"
              "          \"character\": 8\n"
              "        }\n"
              "      },\n"
              "      \"confidence\": 90,\n"
              "      \"code\": \"DC003\",\n"
              "      \"message\": \"Method 'm\xC3\xA9thode' is never referenced in the workspace\",\n"
              "      \"fixable\": true\n"
              "    }\n"
              "  ],\n"
              "  \"stats\": {\n"
              "    \"files\": 3,\n"
              "    \"definitions\": 5,\n"
              "    \"dead\": 2,\n"
              "    \"parse_errors\": 1\n"
              "  }\n"
              "}\n");
}

TEST(JsonReport, ParsesBackToTheSameTexts) {
    Report report = two_finding_report();
    // The doubled backslashes are C++ escapes; the root itself holds single ones.
    report.root = "C:\\Users\\me\\proj";
    auto [status, text] = capture_report(report, OutputFormat::Json);
    ASSERT_TRUE(status.ok());
    // In the raw literal each backslash counts, so this looks for the doubled ones that JSON text
    // needs. Parsing alone would prove the value but not the spacing after the key.
    EXPECT_NE(text.find(R"("root": "C:\\Users\\me\\proj")"), std::string::npos);
    nlohmann::json doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["root"], "C:\\Users\\me\\proj");
    EXPECT_EQ(doc["findings"][1]["path"], ODD_PATH);
    EXPECT_EQ(doc["findings"][1]["name"], ODD_NAME);
    // The parser gives this type to a plain non-negative integer; a quoted "90" or a 90.0 would
    // fail.
    EXPECT_TRUE(doc["findings"][1]["confidence"].is_number_unsigned());
}

// The finding object as the writer's calls make it, token by token.
void write_finding_by_tokens(JsonWriter& w, const Finding& f) {
    // Writes one object as the value of the key just written, so it has to be called directly
    // after w.key.
    const auto position = [&](const Position& at) {
        w.begin_object();
        w.key("line");
        w.number(at.line);
        w.key("character");
        w.number(at.character);
        w.end_object();
    };
    // This sequence is the declared key order written out a second time. A key added to or moved
    // in write_finding has to change here as well, or the depth test below fails.
    w.begin_object();
    w.key("id");
    w.string(f.id());
    w.key("kind");
    w.string(kind_word(f.kind));
    w.key("name");
    w.string(f.name);
    w.key("qualname");
    w.string(f.qualname);
    w.key("path");
    w.string(f.path.str());
    w.key("range");
    w.begin_object();
    w.key("start");
    position(f.range.start);
    w.key("end");
    position(f.range.end);
    w.end_object();
    w.key("confidence");
    w.number(f.confidence);
    w.key("code");
    w.string(f.code);
    w.key("message");
    w.string(f.message());
    w.key("fixable");
    w.boolean(f.fixable);
    w.end_object();
}

TEST(JsonReport, FindingTextIsTheWritersAtEveryDepth) {
    // Odd texts (escapes, a name ending in half a character, as it then stands inside the
    // message too), and depths from the top level to past the prepared indentation.
    std::vector<Finding> findings = {
        make_finding(DefinitionKind::Method, ODD_NAME, "x.C.m", ODD_PATH, {{3, 4}, {4, 8}}, 90),
        make_finding(DefinitionKind::Class, "bad\xC3", "q\"\x01", "p.py", {{4294967295u, 0}, {0, 4294967295u}}, 70),
    };
    // make_finding sets fixable to true, so this brings in the other value.
    findings[1].fixable = false;
    // A finding nests two more objects inside itself, so its innermost keys stand three levels
    // below the given depth, at two spaces a level: depth 28 reaches 62 spaces, depth 30 reaches
    // 66 and depth 40 reaches 86.
    for (const std::size_t depth : {0, 1, 2, 28, 29, 30, 40}) {
        for (const Finding& finding : findings) {
            // Both writers start empty and open the same arrays, so a difference can only come
            // from how the findings are written. The arrays are left open because the texts are
            // compared with each other and not parsed.
            std::string fast, tokens;
            JsonWriter a(fast), b(tokens);
            for (std::size_t d = 0; d < depth; ++d) {
                a.begin_array();
                b.begin_array();
            }
            // Twice, so the second stands after a comma.
            write_finding(a, finding);
            write_finding(a, finding);
            write_finding_by_tokens(b, finding);
            write_finding_by_tokens(b, finding);
            EXPECT_EQ(fast, tokens) << "depth " << depth << ", " << finding.name;
        }
    }
}

TEST(FindingJsonValue, ListsKeysInByteOrder) {
    const Finding finding = make_finding(DefinitionKind::Variable, "LIMIT", "cfg.LIMIT", "cfg.py",
                                         {{2, 0}, {2, 9}}, 70);
    // Sorting applies at each level: code comes first, end stands before start, and character
    // before line. The text ends at the brace, without the line feed that closes a whole report.
    EXPECT_EQ(json_text(finding_to_json_value(finding)),
              "{\n"
              "  \"code\": \"DC004\",\n"
              "  \"confidence\": 70,\n"
              "  \"fixable\": true,\n"
              "  \"id\": \"" + finding_id("cfg.py", DefinitionKind::Variable, "cfg.LIMIT", 7, 42) + "\",\n"
              "  \"kind\": \"variable\",\n"
              "  \"message\": \"Variable 'LIMIT' is never referenced in the workspace\",\n"
              "  \"name\": \"LIMIT\",\n"
              "  \"path\": \"cfg.py\",\n"
              "  \"qualname\": \"cfg.LIMIT\",\n"
              "  \"range\": {\n"
              "    \"end\": {\n"
              "      \"character\": 9,\n"
              "      \"line\": 2\n"
              "    },\n"
              "    \"start\": {\n"
              "      \"character\": 0,\n"
              "      \"line\": 2\n"
              "    }\n"
              "  }\n"
              "}");
}

}  // namespace
}  // namespace vestigo
