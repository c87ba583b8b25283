/*
 * Runs the whole analysis over small Python trees written to a temporary directory and checks the
 * resulting report: order, statistics, content hashes, confidence limits, suppression, and equal
 * results for different thread counts. A helper fills in the options and turns a failed run into a
 * test failure. Several tests compare a compact dump of the findings, which pins both their
 * content and their order.
 */
#include "analysis/analysis_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sha256.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

// An empty min_confidence passes no override, so the value in the settings stays in force.
Report analyse(const std::filesystem::path& root, Settings settings = {}, std::optional<std::uint8_t> min_confidence = {},
               unsigned threads = 0) {
    AnalysisOptions options;
    options.root = root;
    options.settings = std::move(settings);
    options.min_confidence = min_confidence;
    options.threads = threads;
    Result<Report> result = run_analysis(options);
    // The ASSERT macros return without a value and cannot be used in a function that returns a
    // Report, so the failure is recorded and an empty report lets the calling test go on.
    if (!result.ok()) {
        ADD_FAILURE() << result.error().render();
        return {};
    }
    return std::move(result).value();
}

// "path:line qualname" per finding, in report order.
std::vector<std::string> dump(const Report& report) {
    std::vector<std::string> out;
    for (const Finding& f : report.findings) {
        // The line is printed as stored, counted from zero, so the first line of a file shows as
        // ":0".
        out.push_back(f.path.str() + ":" + std::to_string(f.range.start.line) + " " + f.qualname);
    }
    return out;
}

TEST(RunAnalysis, EmptyTreeGivesEmptyReport) {
    TempTree tree;
    const Report report = analyse(tree.root());
    EXPECT_EQ(report.root, tree.root());
    EXPECT_TRUE(report.findings.empty());
    EXPECT_TRUE(report.content_hashes.empty());
    EXPECT_EQ(report.stats.files, 0u);
    EXPECT_EQ(report.stats.definitions, 0u);
    EXPECT_EQ(report.stats.dead, 0u);
    EXPECT_EQ(report.stats.parse_errors, 0u);
}

TEST(RunAnalysis, LinksFilesAndCountsWhatFailsToParse) {
    TempTree tree;
    const std::string lib = "def used(): pass\n\ndef only_from_broken(): pass\n\ndef _unused(): pass\n";
    tree.file("pkg/lib.py", lib)
        .file("pkg/__init__.py", "")
        .file("app.py", "from pkg.lib import used\nused()\n")
        .file("broken.py", "only_from_broken(\n");
    const Report report = analyse(tree.root());
    // The call in app.py keeps used alive. The only mention of only_from_broken is in the file
    // that does not parse, so it does not count and the function is reported.
    EXPECT_EQ(dump(report), (std::vector<std::string>{"pkg/lib.py:2 pkg.lib.only_from_broken", "pkg/lib.py:4 pkg.lib._unused"}));
    // The broken file is included in the file count, and so is the empty __init__.py.
    EXPECT_EQ(report.stats.files, 4u);
    EXPECT_EQ(report.stats.parse_errors, 1u);
    EXPECT_EQ(report.stats.definitions, 3u);
    EXPECT_EQ(report.stats.dead, 2u);
    EXPECT_EQ(report.content_hashes.size(), 3u);  // the broken file has none
    ASSERT_TRUE(report.content_hashes.count("pkg/lib.py"));
    EXPECT_EQ(report.content_hashes.at("pkg/lib.py"), sha256_hex(lib));
    EXPECT_EQ(report.findings[0].content_hash, sha256_hex(lib));
    EXPECT_EQ(report.findings[1].confidence, 90);
}

TEST(RunAnalysis, SortsByPathLineThenNameKeepingTies) {
    TempTree tree;
    // On one line the name decides, so alpha comes before zeta although zeta is written first.
    // Across lines the line decides, so late comes before Early.
    tree.file("b.py", "zeta = alpha = 1\nx = 1; x = 2\n").file("a.py", "\n\nlate = 1\nclass Early: pass\n");
    const Report report = analyse(tree.root());
    EXPECT_EQ(dump(report), (std::vector<std::string>{"a.py:2 a.late", "a.py:3 a.Early", "b.py:0 b.alpha",
                                                      "b.py:0 b.zeta", "b.py:1 b.x", "b.py:1 b.x"}));
    ASSERT_EQ(report.findings.size(), 6u);
    // Both x findings share path, line and name; the first must still be the one written first.
    EXPECT_LT(report.findings[4].span_start, report.findings[5].span_start);
}

TEST(RunAnalysis, CommandLineMinimumOverridesSettings) {
    TempTree tree;
    tree.file("m.py", "def public(): pass\ndef _private(): pass\n");
    Settings settings;
    // A limit of 0 lets both functions through; the override of 90 then leaves only the private
    // one.
    settings.min_confidence = 0;
    EXPECT_EQ(analyse(tree.root(), settings).findings.size(), 2u);
    EXPECT_EQ(dump(analyse(tree.root(), settings, 90)), (std::vector<std::string>{"m.py:1 m._private"}));
}

TEST(RunAnalysis, SuppressionCommentsAndSettingsReachTheFindings) {
    TempTree tree;
    tree.file("a.py", "def kept():  # noqa\n    pass\n\ndef dropped(): pass\n")
        .file("b.py", "# vestigo: ignore-file\ndef anything(): pass\n")
        .file("c.py", "def main(): pass\n__all__ = ['main']\n");
    // The noqa comment hides kept and the ignore-file comment hides everything in b.py.
    EXPECT_EQ(dump(analyse(tree.root())), (std::vector<std::string>{"a.py:3 a.dropped"}));
    Settings settings;
    // Ignoring this rule, here written in lower case, uncovers c.main, which the rule otherwise
    // keeps alive.
    settings.ignore = {"ep003"};
    EXPECT_EQ(dump(analyse(tree.root(), settings)), (std::vector<std::string>{"a.py:3 a.dropped", "c.py:0 c.main"}));
}

TEST(RunAnalysis, SameFindingsOnOneWorkerAndOnMany) {
    TempTree tree;
    // Each f calls the g of the next module, so links cross files. Every seventh module calls its
    // own f, and every eleventh (0, 11, 22, 33, 44, 55) has a syntax error, which gives the 6
    // parse errors below.
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(i);
        tree.file("pkg/m" + n + ".py", "def f" + n + "(): g" + std::to_string(i + 1) + "()\ndef g" + n +
                                           "(): pass\nclass C" + n + ":\n    def run(self): pass\n" +
                                           (i % 7 == 0 ? "f" + n + "()\n" : "") + (i % 11 == 0 ? "broken(\n" : ""));
    }
    const Report one = analyse(tree.root(), {}, {}, 1);
    const Report many = analyse(tree.root(), {}, {}, 4);
    // Two empty reports would also compare equal, so this makes sure there is something to
    // compare.
    EXPECT_FALSE(one.findings.empty());
    EXPECT_EQ(dump(one), dump(many));
    // The ids are compared as well because the dump leaves out much of a finding.
    std::vector<std::string> ids_one, ids_many;
    for (const Finding& f : one.findings) ids_one.push_back(f.id());
    for (const Finding& f : many.findings) ids_many.push_back(f.id());
    EXPECT_EQ(ids_one, ids_many);
    EXPECT_EQ(one.stats.parse_errors, 6u);
    EXPECT_EQ(many.stats.parse_errors, 6u);
    EXPECT_EQ(one.content_hashes, many.content_hashes);
}

// The root's own __init__.py has the empty module name, and comes first in discovery
// order, so it is the first text the shared table sees.
TEST(RunAnalysis, RootInitModuleComesFirst) {
    TempTree tree;
    tree.file("__init__.py", "def _dead(): pass\n").file("a.py", "def _also(): pass\n");
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        const Report report = analyse(tree.root(), {}, {}, threads);
        // An ASSERT, because the lines below index into the findings.
        ASSERT_EQ(report.findings.size(), 2u);
        EXPECT_EQ(report.findings[0].path, "__init__.py");
        EXPECT_EQ(report.findings[0].name, "_dead");
        EXPECT_EQ(report.findings[1].path, "a.py");
    }
}

}  // namespace
}  // namespace vestigo
