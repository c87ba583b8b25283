/*
 * Checks the two writers that report what a fix run did, and the filter that picks findings by id.
 * The summary tests fill a FixOutcome by hand, pass it to a writer together with scratch streams,
 * then read the streams back. The comparisons are mostly byte for byte, so a change of wording,
 * key order or indentation in a writer shows up here. The text writer takes separate output and
 * error streams, while the JSON writer takes one stream and puts skips and errors inside the
 * document.
 */
#include "cli/dispatch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "report/finding_json.h"
#include "report/json_writer.h"

namespace vestigo {
namespace {

// A scratch stream whose whole content can be read back.
class CapturedStream {
public:
    // std::tmpfile opens an unnamed file for both writing and reading, and closing it removes it,
    // so the tests leave nothing behind.
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file_); }
    // The destructor closes the stream, so a copy would close the same FILE twice.
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::FILE* get() { return file_; }
    // Reads from the start on each call. The flush and rewind are needed because a stream that was
    // just written may not be read until it has been flushed or repositioned, and without the
    // rewind reading would begin at the end.
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[4096];
        // Appending by count rather than as a C string keeps NUL bytes. The loop ends when fread
        // returns 0, at the end of the file or on an error.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) out.append(buffer, n);
        return out;
    }

private:
    std::FILE* file_;
};

// Sets just the three fields the text summary needs. Range, confidence, code and the rest keep
// their defaults, so a test that depends on them must set them itself.
Finding removed(DefinitionKind kind, std::string name, std::string path) {
    Finding f;
    f.kind = kind;
    f.name = std::move(name);
    f.path = std::move(path);
    return f;
}

TEST(FixSummaryText, ListsRemovalsSkipsAndTotals) {
    struct Case {
        bool dry_run;
        std::string out;
    };
    const Case cases[] = {
        {false,
         "Removed function 'helper' in pkg/a.py\n"
         "Removed method 'run' in pkg/b.py\n"
         "\n"
         "Removed 2 definition(s) across 2 file(s).\n"
         "Tip: run Ruff to clean up any leftover unused imports.\n"},
        {true,
         "Would remove function 'helper' in pkg/a.py\n"
         "Would remove method 'run' in pkg/b.py\n"
         "\n"
         "Would remove 2 definition(s) across 2 file(s).\n"
         "(dry-run: no files were written)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dry_run);
        FixOutcome outcome;
        outcome.removed = {removed(DefinitionKind::Function, "helper", "pkg/a.py"),
                           removed(DefinitionKind::Method, "run", "pkg/b.py")};
        // A skipped file goes to the error stream with the prefix "skipped: " and is not part of
        // the totals, which stay at 2 files although three are named.
        outcome.skipped = {"pkg/c.py: file changed since analysis"};
        outcome.files_changed = 2;
        outcome.dry_run = c.dry_run;
        CapturedStream out, err;
        ASSERT_TRUE(write_fix_summary_text(outcome, out.get(), err.get()).ok());
        EXPECT_EQ(out.text(), c.out);
        EXPECT_EQ(err.text(), "skipped: pkg/c.py: file changed since analysis\n");
    }
}

// The expected text starts with a newline: the blank line before the totals is written even when
// no removal lines come before it. Both skips are reported in the order given.
TEST(FixSummaryText, NothingRemovedStillPrintsTotals) {
    FixOutcome outcome;
    outcome.skipped = {"a.py: not UTF-8", "b.py: outside the root"};
    CapturedStream out, err;
    ASSERT_TRUE(write_fix_summary_text(outcome, out.get(), err.get()).ok());
    EXPECT_EQ(out.text(),
              "\nRemoved 0 definition(s) across 0 file(s).\n"
              "Tip: run Ruff to clean up any leftover unused imports.\n");
    EXPECT_EQ(err.text(), "skipped: a.py: not UTF-8\nskipped: b.py: outside the root\n");
}

TEST(FixSummaryJson, KeysInByteOrderAndEmptyArraysInline) {
    FixOutcome outcome;
    // The quotes in the path make the test cover escaping: they must appear as \" in the JSON. The
    // expected id is computed from the same unescaped path, so escaping must not leak into the id.
    Finding f = removed(DefinitionKind::Variable, "LIMIT", "a \"q\".py");
    f.qualname = "a.LIMIT";
    f.range = Range{Position{0, 0}, Position{1, 4}};
    f.confidence = 70;
    f.code = "DC004";
    // Set so that a writer dumping all fields of a finding would break the exact comparison below.
    f.content_hash = "must not appear";
    outcome.removed = {f};
    // The pair holds path, then name, but the output lists "name" first because keys are sorted.
    outcome.removed_imports = {{"a \"q\".py", "lru_cache"}};
    outcome.files_changed = 1;
    outcome.dry_run = true;
    CapturedStream out;
    ASSERT_TRUE(write_fix_summary_json(outcome, out.get()).ok());
    EXPECT_EQ(out.text(),
              "{\n"
              "  \"dry_run\": true,\n"
              "  \"files_changed\": 1,\n"
              "  \"removed\": [\n"
              "    {\n"
              "      \"code\": \"DC004\",\n"
              "      \"confidence\": 70,\n"
              "      \"fixable\": true,\n"
              "      \"id\": \"" + finding_id("a \"q\".py", DefinitionKind::Variable, "a.LIMIT", 0, 0) + "\",\n"
              "      \"kind\": \"variable\",\n"
              "      \"message\": \"Variable 'LIMIT' is never referenced in the workspace\",\n"
              "      \"name\": \"LIMIT\",\n"
              "      \"path\": \"a \\\"q\\\".py\",\n"
              "      \"qualname\": \"a.LIMIT\",\n"
              "      \"range\": {\n"
              "        \"end\": {\n"
              "          \"character\": 4,\n"
              "          \"line\": 1\n"
              "        },\n"
              "        \"start\": {\n"
              "          \"character\": 0,\n"
              "          \"line\": 0\n"
              "        }\n"
              "      }\n"
              "    }\n"
              "  ],\n"
              "  \"removed_imports\": [\n"
              "    {\n"
              "      \"name\": \"lru_cache\",\n"
              "      \"path\": \"a \\\"q\\\".py\"\n"
              "    }\n"
              "  ],\n"
              "  \"skipped\": []\n"
              "}\n");
}

TEST(FixSummaryJson, AStoppedRunNamesItsErrorAndListsWhatWasRemoved) {
    FixOutcome outcome;
    outcome.removed = {removed(DefinitionKind::Function, "helper", "a.py")};
    outcome.files_changed = 1;
    // wrap puts the new context in front of the earlier message, which gives "failed to write
    // /p/b.py: No space left on device". The removals made before the failure must still be listed
    // next to the error.
    outcome.failure = Error("No space left on device").wrap("failed to write /p/b.py");
    CapturedStream out;
    ASSERT_TRUE(write_fix_summary_json(outcome, out.get()).ok());
    const nlohmann::json document = nlohmann::json::parse(out.text());
    EXPECT_EQ(document["error"], "failed to write /p/b.py: No space left on device");
    EXPECT_EQ(document["files_changed"], 1);
    // Must stop the test on a mismatch, since the next line indexes element 0.
    ASSERT_EQ(document["removed"].size(), 1u);
    EXPECT_EQ(document["removed"][0]["name"], "helper");
}

// Long summaries are written in pieces; every line must arrive once and in order.
TEST(FixSummaries, LongListsArriveWholeInBothFormats) {
    FixOutcome outcome;
    std::string expected_text;
    // The lines are 47 to 50 bytes long, depending on the digits of i, and add up to 148,890
    // bytes. Numbering the names makes a lost, repeated or swapped line visible in the comparison.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "function_" + std::to_string(i);
        outcome.removed.push_back(removed(DefinitionKind::Function, name, "pkg/module.py"));
        expected_text += "Removed function '" + name + "' in pkg/module.py\n";
    }
    outcome.skipped = {"a.py: not UTF-8", "b.py: outside the root"};
    outcome.files_changed = 1;
    expected_text += "\nRemoved 3000 definition(s) across 1 file(s).\nTip: run Ruff to clean up any leftover unused imports.\n";
    CapturedStream text, err;
    ASSERT_TRUE(write_fix_summary_text(outcome, text.get(), err.get()).ok());
    EXPECT_EQ(text.text(), expected_text);

    // The streamed JSON equals the same summary built as one value.
    JsonValue removed_values = JsonValue::array();
    for (const Finding& finding : outcome.removed) removed_values.push(finding_to_json_value(finding));
    JsonValue skipped_values = JsonValue::array();
    for (const std::string& message : outcome.skipped) skipped_values.push(message);
    // The reference document has to hold the same keys as the streamed one, including the empty
    // removed_imports array. There is no "error" key because the outcome has no failure.
    JsonValue summary = JsonValue::object();
    summary.set("dry_run", false);
    summary.set("files_changed", std::uint64_t{1});
    summary.set("removed", std::move(removed_values));
    summary.set("removed_imports", JsonValue::array());
    summary.set("skipped", std::move(skipped_values));
    CapturedStream json;
    ASSERT_TRUE(write_fix_summary_json(outcome, json.get()).ok());
    // The writer ends its document with a newline that json_text does not add.
    EXPECT_EQ(json.text(), json_text(summary) + "\n");
}

TEST(SelectFindings, ByExactIdInReportOrder) {
    std::vector<Finding> findings(3);
    // The findings differ in qualname alone, which is enough to give them different ids.
    for (std::size_t k = 0; k < findings.size(); ++k) findings[k].qualname = "m.f" + std::to_string(k);
    const std::string a = findings[0].id(), b = findings[1].id(), c = findings[2].id();
    std::string upper_b = b;
    // std::toupper is undefined for negative values other than EOF, hence the cast through
    // unsigned char.
    for (char& ch : upper_b) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // An id made of digits alone would equal its upper-case form, and the near-miss case below
    // would then select b. This stops the test before it can mislead.
    ASSERT_NE(upper_b, b);
    struct Case {
        std::vector<std::string> ids;
        std::vector<std::string> selected;
    };
    // No ids means no filter, so all three come back. {c, a} returns a before c because report
    // order wins over request order, and {b, b} returns b once. The last case holds near misses
    // that must select nothing: a leading space, upper case, the first 31 characters, and an
    // unknown id.
    const Case cases[] = {
        {{}, {a, b, c}},
        {{c, a}, {a, c}},
        {{b, b}, {b}},
        {{" " + b, upper_b, b.substr(0, 31), "zzzz"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ids));
        std::vector<std::string> selected;
        for (const Finding& f : select_findings(findings, c.ids)) selected.push_back(f.id());
        EXPECT_EQ(selected, c.selected);
    }
}

}  // namespace
}  // namespace vestigo
