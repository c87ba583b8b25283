// `vestigo find` through the built executable on small trees, each report format compared
// byte for byte. Finding ids are SHA-256 over path, kind, qualified name and byte span, so
// they are fixed by the fixture texts below.

#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

// A package function kept alive through an import, and three dead definitions.
void write_package_tree(TempTree& tree) {
    // The tree has three files and four definitions: used, _compute, Orphan and its method. Only
    // used is referenced, through app.py. The texts of util.py fix the byte spans, so an edit
    // there moves the line numbers and changes the ids written out in the JSON and SARIF tests,
    // which must then be updated together.
    tree.file("pkg/__init__.py", "")
        .file("app.py", "from pkg.util import used\nprint(used())\n")
        .file("pkg/util.py",
              "def used():\n"
              "    return 1\n"
              "\n"
              "def _compute():\n"
              "    return 2\n"
              "\n"
              "class Orphan:\n"
              "    def method(self):\n"
              "        pass\n");
}

// A root whose own name holds a quote, a backslash, a tab and a non-ASCII letter; file
// and definition names with non-ASCII letters; one file that does not parse.
constexpr const char* AWKWARD_ROOT = "r\"o\\o\tt \xC3\xA9";
void write_awkward_tree(TempTree& tree) {
    const std::string root = AWKWARD_ROOT;
    // The awkward root is a folder inside the temporary tree, and tests pass that folder to the
    // command, so reported paths start below it. Putting two assignments on one line in the second
    // file gives _b a column that differs between counting characters and counting bytes.
    tree.file(root + "/caf\xC3\xA9.py", "def caf\xC3\xA9():\n    pass\n")
        .file(root + "/q\"t\t\xC3\xA4.py", "\xC3\xA4 = 1; _b = 2\n")
        .file(root + "/bad.py", "def (:\n");
}

// For runs that name a format. The tests of the text report mostly call run_vestigo without
// --format, which also checks that text is the default.
ProcessResult find(const std::filesystem::path& root, const char* format) {
    return run_vestigo({"find", root.string(), "--format", format});
}

// While the executable is built without its analysis, `find` says so and these tests
// have nothing to check.
class FindReport : public ::testing::Test {
protected:
    // Runs before each test, on an empty folder so that the probe has nothing to analyse.
    // GTEST_SKIP in SetUp keeps the test body from running, so a build without the analysis shows
    // skipped tests and not failed ones.
    void SetUp() override {
        TempTree empty;
        ProcessResult probe = run_vestigo({"find", empty.root().string()});
        if (probe.err.find("is not available in this build") != std::string::npos) {
            GTEST_SKIP() << "find is not wired to the analysis: " << probe.err;
        }
    }
};

// Findings alone leave the status at 0, as these runs do not pass --fail-on-findings. Standard
// error has to match exactly, so an unexpected warning fails the test; a test whose tree holds a
// broken file passes the warning it expects. The checks are EXPECTs, so the comparison of the
// report still runs after a mismatch here.
void expect_clean_exit(const ProcessResult& result, const std::string& err = "") {
    EXPECT_EQ(result.term_signal, 0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, err);
}

TEST_F(FindReport, TextListsDeadDefinitionsWithTheSummary) {
    TempTree tree;
    write_package_tree(tree);
    ProcessResult result = run_vestigo({"find", tree.root().string()});
    expect_clean_exit(result);
    // Line and column are one-based here. The method is listed in its own right although its class
    // is dead too, and the leading underscore of _compute goes with confidence 90 where the other
    // names get 70. The summary's file count is the number of files scanned: all three findings
    // are in util.py, yet it says 3.
    EXPECT_EQ(result.out,
              "pkg/util.py:4:1: DC001 function '_compute' is unused (confidence 90)\n"
              "pkg/util.py:7:1: DC002 class 'Orphan' is unused (confidence 70)\n"
              "pkg/util.py:8:5: DC003 method 'method' is unused (confidence 70)\n"
              "\n"
              "3 dead definition(s) in 3 file(s) (4 definitions scanned).\n");
}

TEST_F(FindReport, JsonShowsZeroBasedRangesInDeclaredOrder) {
    TempTree tree;
    write_package_tree(tree);
    ProcessResult run = find(tree.root(), "json");
    expect_clean_exit(run);
    EXPECT_EQ(run.out,
              "{\n"
              "  \"version\": 1,\n"
              "  \"root\": \"" + tree.root().string() + "\",\n"
              "  \"findings\": [\n"
              "    {\n"
              "      \"id\": \"96baac9569c95c92f93e273d2ea81adc\",\n"
              "      \"kind\": \"function\",\n"
              "      \"name\": \"_compute\",\n"
              "      \"qualname\": \"pkg.util._compute\",\n"
              "      \"path\": \"pkg/util.py\",\n"
              "      \"range\": {\n"
              "        \"start\": {\n"
              "          \"line\": 3,\n"
              "          \"character\": 0\n"
              "        },\n"
              "        \"end\": {\n"
              "          \"line\": 4,\n"
              "          \"character\": 12\n"
              "        }\n"
              "      },\n"
              "      \"confidence\": 90,\n"
              "      \"code\": \"DC001\",\n"
              "      \"message\": \"Function '_compute' is never referenced in the workspace\",\n"
              "      \"fixable\": true\n"
              "    },\n"
              "    {\n"
              "      \"id\": \"5d698ebe669c0df0350bc1100d3b75fd\",\n"
              "      \"kind\": \"class\",\n"
              "      \"name\": \"Orphan\",\n"
              "      \"qualname\": \"pkg.util.Orphan\",\n"
              "      \"path\": \"pkg/util.py\",\n"
              "      \"range\": {\n"
              "        \"start\": {\n"
              "          \"line\": 6,\n"
              "          \"character\": 0\n"
              "        },\n"
              "        \"end\": {\n"
              "          \"line\": 8,\n"
              "          \"character\": 12\n"
              "        }\n"
              "      },\n"
              "      \"confidence\": 70,\n"
              "      \"code\": \"DC002\",\n"
              "      \"message\": \"Class 'Orphan' is never referenced in the workspace\",\n"
              "      \"fixable\": true\n"
              "    },\n"
              "    {\n"
              "      \"id\": \"22bded07addb237ae38bbe50311e38f8\",\n"
              "      \"kind\": \"method\",\n"
              "      \"name\": \"method\",\n"
              "      \"qualname\": \"pkg.util.Orphan.method\",\n"
              "      \"path\": \"pkg/util.py\",\n"
              "      \"range\": {\n"
              "        \"start\": {\n"
              "          \"line\": 7,\n"
              "          \"character\": 4\n"
              "        },\n"
              "        \"end\": {\n"
              "          \"line\": 8,\n"
              "          \"character\": 12\n"
              "        }\n"
              "      },\n"
              "      \"confidence\": 70,\n"
              "      \"code\": \"DC003\",\n"
              "      \"message\": \"Method 'method' is never referenced in the workspace\",\n"
              "      \"fixable\": true\n"
              "    }\n"
              "  ],\n"
              "  \"stats\": {\n"
              "    \"files\": 3,\n"
              "    \"definitions\": 4,\n"
              "    \"dead\": 3,\n"
              "    \"parse_errors\": 0\n"
              "  }\n"
              "}\n");
}

TEST_F(FindReport, SarifResultsAreOneBased) {
    TempTree tree;
    write_package_tree(tree);
    ProcessResult run = find(tree.root(), "sarif");
    expect_clean_exit(run);
    const std::string& out = run.out;
    // The rule list is checked by the writer's own tests; here the results carry the analysis.
    const std::string results_start = "      \"results\": [\n";
    // Keys come out in alphabetical order, so "tool" directly follows "results" and the text
    // between the two markers is the whole results array. The exact indentation and the line break
    // are part of each marker, which keeps them from matching deeper keys.
    const std::string tool_start = "      \"tool\": {\n";
    const std::size_t from = out.find(results_start);
    const std::size_t to = out.find(tool_start);
    // Both positions must be valid before the cuts below: substr throws std::out_of_range when its
    // start is npos.
    ASSERT_NE(from, std::string::npos) << out;
    ASSERT_NE(to, std::string::npos) << out;
    // VESTIGO_SARIF_SCHEMA_URI is a macro that expands to a string literal, so it joins its
    // neighbours at compile time.
    EXPECT_EQ(out.substr(0, from),
              "{\n"
              "  \"$schema\": \"" VESTIGO_SARIF_SCHEMA_URI "\",\n"
              "  \"runs\": [\n"
              "    {\n");
    auto result = [](const char* code, const char* kind, const char* id, const char* qualname, int end_column,
                     int end_line, int start_column, int start_line, const char* message, int confidence) {
        // The first literal is wrapped in std::string so that the + signs join text; two plain
        // literals cannot be added. The object ends without comma or line break, which the caller
        // puts between the results.
        return std::string(
                   "        {\n"
                   "          \"level\": \"warning\",\n"
                   "          \"locations\": [\n"
                   "            {\n"
                   "              \"physicalLocation\": {\n"
                   "                \"artifactLocation\": {\n"
                   "                  \"uri\": \"pkg/util.py\"\n"
                   "                },\n"
                   "                \"region\": {\n"
                   "                  \"endColumn\": ") +
               std::to_string(end_column) + ",\n                  \"endLine\": " + std::to_string(end_line) +
               ",\n                  \"startColumn\": " + std::to_string(start_column) +
               ",\n                  \"startLine\": " + std::to_string(start_line) +
               "\n"
               "                }\n"
               "              }\n"
               "            }\n"
               "          ],\n"
               "          \"message\": {\n"
               "            \"text\": \"" + code + ": " + message + "\"\n"
               "          },\n"
               "          \"properties\": {\n"
               "            \"code\": \"" + code + "\",\n"
               "            \"confidence\": " + std::to_string(confidence) + ",\n"
               "            \"id\": \"" + id + "\",\n"
               "            \"kind\": \"" + kind + "\",\n"
               "            \"qualname\": \"" + qualname + "\"\n"
               "          },\n"
               "          \"ruleId\": \"" + code + "\"\n"
               "        }";
    };
    EXPECT_EQ(out.substr(from, to - from),
              results_start +
                  result("DC001", "function", "96baac9569c95c92f93e273d2ea81adc", "pkg.util._compute", 13, 5, 1, 4,
                         "Function '_compute' is never referenced in the workspace", 90) +
                  ",\n" +
                  result("DC002", "class", "5d698ebe669c0df0350bc1100d3b75fd", "pkg.util.Orphan", 13, 9, 1, 7,
                         "Class 'Orphan' is never referenced in the workspace", 70) +
                  ",\n" +
                  result("DC003", "method", "22bded07addb237ae38bbe50311e38f8", "pkg.util.Orphan.method", 13, 9, 5, 8,
                         "Method 'method' is never referenced in the workspace", 70) +
                  "\n      ],\n");
}

// The file that does not parse is named on standard error in every format.
const std::string BROKEN_WARNING = "warning: broken.py:1:12: cannot parse: invalid syntax\n";

TEST_F(FindReport, CleanTreeWithAParseError) {
    TempTree tree;
    // main is called at module level and so is alive. broken.py counts as a file but adds no
    // definition, which gives 2 files and 1 definition. The warning's column 12 is the colon after
    // "def broken(".
    tree.file("main.py", "def main():\n    pass\n\n\nmain()\n").file("broken.py", "def broken(:\n    pass\n");
    struct Case {
        const char* format;
        std::string expected;
    };
    // Built after the tree, since the JSON text contains the path of its root.
    const Case cases[] = {
        // The parse-error warning belongs to reports that list findings only.
        {"text", "No dead code found (2 files, 1 definitions).\n"},
        {"json",
         "{\n"
         "  \"version\": 1,\n"
         "  \"root\": \"" + tree.root().string() + "\",\n"
         "  \"findings\": [],\n"
         "  \"stats\": {\n"
         "    \"files\": 2,\n"
         "    \"definitions\": 1,\n"
         "    \"dead\": 0,\n"
         "    \"parse_errors\": 1\n"
         "  }\n"
         "}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ProcessResult run = find(tree.root(), c.format);
        // A file that cannot be parsed is a warning and not a failure: the status stays 0.
        expect_clean_exit(run, BROKEN_WARNING);
        EXPECT_EQ(run.out, c.expected);
    }
    ProcessResult sarif = find(tree.root(), "sarif");
    expect_clean_exit(sarif, BROKEN_WARNING);
    // Only the empty array is looked for. It must be present as [], not left out, when there is
    // nothing to report.
    EXPECT_NE(sarif.out.find("\n      \"results\": [],\n"), std::string::npos) << sarif.out;
}

TEST_F(FindReport, AwkwardNamesAndPathsInEveryFormat) {
    TempTree tree;
    write_awkward_tree(tree);
    const std::filesystem::path root = tree.path(AWKWARD_ROOT);

    ProcessResult text = run_vestigo({"find", root.string()});
    // Column 5 in bad.py is the parenthesis after "def ", where a name should stand.
    expect_clean_exit(text, "warning: bad.py:1:5: cannot parse: invalid syntax\n");
    // Columns count characters: "_b" follows "ä = 1; ", seven characters but eight bytes.
    EXPECT_EQ(text.out,
              "caf\xC3\xA9.py:1:1: DC001 function 'caf\xC3\xA9' is unused (confidence 70)\n"
              "q\"t\t\xC3\xA4.py:1:8: DC004 variable '_b' is unused (confidence 90)\n"
              "q\"t\t\xC3\xA4.py:1:1: DC004 variable '\xC3\xA4' is unused (confidence 70)\n"
              "\n"
              "3 dead definition(s) in 3 file(s) (3 definitions scanned).\n"
              "warning: 1 file(s) failed to parse and were skipped.\n");

    ProcessResult json = find(root, "json");
    expect_clean_exit(json, "warning: bad.py:1:5: cannot parse: invalid syntax\n");
    // Builds one expected JSON finding. Unlike the SARIF helper above, it takes positions as start
    // line, start character, end line, end character, all zero-based. The strings are pasted in as
    // they are, so callers must pass them already escaped for JSON.
    auto finding = [](const char* id, const char* kind, const char* name, const char* qualname, const char* path,
                      int start_line, int start_character, int end_line, int end_character, int confidence,
                      const char* code, const char* message) {
        return std::string("    {\n      \"id\": \"") + id + "\",\n      \"kind\": \"" + kind +
               "\",\n      \"name\": \"" + name + "\",\n      \"qualname\": \"" + qualname +
               "\",\n      \"path\": \"" + path +
               "\",\n      \"range\": {\n        \"start\": {\n          \"line\": " + std::to_string(start_line) +
               ",\n          \"character\": " + std::to_string(start_character) +
               "\n        },\n        \"end\": {\n          \"line\": " + std::to_string(end_line) +
               ",\n          \"character\": " + std::to_string(end_character) +
               "\n        }\n      },\n      \"confidence\": " + std::to_string(confidence) +
               ",\n      \"code\": \"" + code + "\",\n      \"message\": \"" + message +
               "\",\n      \"fixable\": true\n    }";
    };
    // Quote, backslash and tab are escaped, while non-ASCII letters stay as plain UTF-8. The
    // module part of a qualified name is the file name without .py, so the quote and tab show up
    // there too. Characters are counted, not bytes: _b starts at 7, and its six characters "_b =
    // 2" end at 13.
    EXPECT_EQ(json.out,
              "{\n"
              "  \"version\": 1,\n"
              "  \"root\": \"" + tree.root().string() + "/r\\\"o\\\\o\\tt \xC3\xA9\",\n"
              "  \"findings\": [\n" +
                  finding("7fb2775a9fb606aaeb7d4cca34677b56", "function", "caf\xC3\xA9", "caf\xC3\xA9.caf\xC3\xA9",
                          "caf\xC3\xA9.py", 0, 0, 1, 8, 70, "DC001",
                          "Function 'caf\xC3\xA9' is never referenced in the workspace") +
                  ",\n" +
                  finding("0f76e8ffe8be806591cc771248c4b8e9", "variable", "_b", "q\\\"t\\t\xC3\xA4._b",
                          "q\\\"t\\t\xC3\xA4.py", 0, 7, 0, 13, 90, "DC004",
                          "Variable '_b' is never referenced in the workspace") +
                  ",\n" +
                  finding("e4c479877f541ec070dd36612f8d5396", "variable", "\xC3\xA4", "q\\\"t\\t\xC3\xA4.\xC3\xA4",
                          "q\\\"t\\t\xC3\xA4.py", 0, 0, 0, 5, 70, "DC004",
                          "Variable '\xC3\xA4' is never referenced in the workspace") +
                  "\n  ],\n"
                  "  \"stats\": {\n"
                  "    \"files\": 3,\n"
                  "    \"definitions\": 3,\n"
                  "    \"dead\": 3,\n"
                  "    \"parse_errors\": 1\n"
                  "  }\n"
                  "}\n");

    ProcessResult sarif = find(root, "sarif");
    expect_clean_exit(sarif, "warning: bad.py:1:5: cannot parse: invalid syntax\n");
    const std::string& log = sarif.out;
    // In a uri the UTF-8 bytes are percent-encoded one by one, so the single letter becomes
    // %C3%A9.
    EXPECT_NE(log.find("\"uri\": \"caf%C3%A9.py\""), std::string::npos) << log;
    // The quote turns into %22 and the tab into %09, so no JSON escape is left in the uri.
    EXPECT_NE(log.find("\"uri\": \"q%22t%09%C3%A4.py\""), std::string::npos) << log;
    // The qualified name is not a uri: it gets the JSON escapes and keeps its letters unencoded.
    EXPECT_NE(log.find("\"qualname\": \"q\\\"t\\t\xC3\xA4._b\""), std::string::npos) << log;
    // One-based and in characters, as in the text report. Counting bytes would give 9.
    EXPECT_NE(log.find("\"startColumn\": 8,"), std::string::npos) << log;
}

TEST_F(FindReport, ClosedPipeEndsWithoutASignal) {
    // Enough output to fill a pipe, so the writer meets the closed end.
    TempTree tree;
    std::string many;
    // Each finding takes a text line of about 80 bytes, so 4000 of them come to more than 300,000,
    // well over the 64 KiB a Linux pipe holds by default. The JSON and SARIF reports are longer
    // still.
    for (int i = 0; i < 4000; ++i) many += "def unused_function_number_" + std::to_string(i) + "():\n    pass\n";
    tree.file("many.py", many);
    for (const char* format : {"text", "json", "sarif"}) {
        SCOPED_TRACE(format);
        // The arguments after the script become $0, $1 and $2, so paths reach the shell without
        // being pasted into its text. head quits after ten bytes and closes the pipe.
        // PIPESTATUS[0] is the status of find, where $? would give that of head; it is a bash
        // feature, so plain sh would not do.
        ProcessResult result = run_process(
            {"/bin/bash", "-c", "\"$0\" find \"$1\" --format \"$2\" | head -c 10 >/dev/null; echo \"${PIPESTATUS[0]}\"",
             VESTIGO_BINARY, tree.root().string(), format});
        // This is the status of bash itself, which comes from the closing echo; the status of find
        // is in the output.
        ASSERT_EQ(result.exit_code, 0) << result.err;
        // Quietly (0) or with one error line (1); 141 would be death by SIGPIPE.
        const std::string status = result.out.substr(0, result.out.find('\n'));
        // Which of the two outcomes occurs is left open, but the message has to fit it: status 1
        // comes with exactly one error line, status 0 with nothing on standard error.
        if (status == "1") {
            EXPECT_EQ(result.err, "error: cannot write report: Broken pipe\n");
        } else {
            EXPECT_EQ(status, "0");
            EXPECT_EQ(result.err, "");
        }
    }
}

}  // namespace
}  // namespace vestigo
