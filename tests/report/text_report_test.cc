/*
 * Pins the text report down to the byte, then checks how writing fails. Findings from make_finding
 * go into a Report, capture_report renders it, and the whole string or its first line is compared.
 * The last test calls write_report directly on a stream that cannot take data, because there the
 * returned status matters and not the text.
 */
#include <gtest/gtest.h>

#include "report_fixtures.h"

namespace vestigo {
namespace {

using testing::capture_report;
using testing::make_finding;

TEST(TextReport, LaysOutFindingsSummaryAndWarning) {
    // Ranges count lines and columns from zero while the report counts from one, so {11, 0} is
    // expected as 12:1.
    const Finding at_start = make_finding(DefinitionKind::Function, "load_cache", "pkg.util.load_cache",
                                          "pkg/util.py", {{11, 0}, {12, 4}}, 70);
    const Finding first_cell = make_finding(DefinitionKind::Class, "Orphan", "a.Orphan", "a.py",
                                            {{0, 0}, {0, 10}}, 70);
    // Column counts characters: "é" before the name is one column, not two bytes.
    const Finding odd = make_finding(DefinitionKind::Method, "m\xC3\xA9thode", "q.C.m\xC3\xA9thode",
                                     "d\xC3\xADr/we\"ird\\ t\tab.py", {{7, 5}, {8, 0}}, 90);
    const Finding variable = make_finding(DefinitionKind::Variable, "_X", "v._X", "v.py", {{2, 0}, {2, 6}},
                                          90);
    // The Stats values are files, definitions, a number equal to the count of findings, and parse
    // failures: {9, 30, 4, 2} gives "9 file(s)", "30 definitions" and "2 file(s) failed".
    struct Case {
        const char* label;
        std::vector<Finding> findings;
        Stats stats;
        std::string expected;
    };
    // The first two cases both have three parse failures and no findings. With 3 of 12 files
    // failed the result is "No dead code found"; with 3 of 3 failed nothing was read, so the
    // message must not sound like success.
    const Case cases[] = {
        {"nothing found, parse errors not mentioned", {}, {12, 40, 0, 3},
         "No dead code found (12 files, 40 definitions).\n"},
        {"no file parsed: not a clean result", {}, {3, 0, 0, 3},
         "No file could be parsed (3 file(s) failed); nothing was analysed.\n"},
        {"one finding, no parse errors", {at_start}, {1, 1, 1, 0},
         "pkg/util.py:12:1: DC001 function 'load_cache' is unused (confidence 70)\n"
         "\n"
         "1 dead definition(s) in 1 file(s) (1 definitions scanned).\n"},
        {"every kind, bytes unescaped, parse errors", {first_cell, odd, variable, at_start}, {9, 30, 4, 2},
         "a.py:1:1: DC002 class 'Orphan' is unused (confidence 70)\n"
         "d\xC3\xADr/we\"ird\\ t\tab.py:8:6: DC003 method 'm\xC3\xA9thode' is unused (confidence 90)\n"
         "v.py:3:1: DC004 variable '_X' is unused (confidence 90)\n"
         "pkg/util.py:12:1: DC001 function 'load_cache' is unused (confidence 70)\n"
         "\n"
         "4 dead definition(s) in 9 file(s) (30 definitions scanned).\n"
         "warning: 2 file(s) failed to parse and were skipped.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Report report;
        // The expected lines hold only the findings' own paths, so the root must not appear in the
        // output.
        report.root = "/srv/proj";
        report.findings = c.findings;
        report.stats = c.stats;
        auto [status, text] = capture_report(report, OutputFormat::Text);
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(text, c.expected);
    }
}

TEST(TextReport, LargestPositionsDoNotWrap) {
    Report report;
    // The largest 32-bit value is 4294967295. Its one-based form 4294967296 needs a wider type; a
    // 32-bit addition would wrap to 0.
    const std::uint32_t max = 0xFFFFFFFFu;
    report.findings.push_back(make_finding(DefinitionKind::Function, "f", "m.f", "m.py",
                                           {{max, max}, {max, max}}, 70));
    report.stats = {1, 1, 1, 0};
    auto [status, text] = capture_report(report, OutputFormat::Text);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "m.py:4294967296:4294967296: DC001 function 'f' is unused (confidence 70)");
}

TEST(WriteReport, ReturnsTheWriteErrorInEveryFormat) {
    Report report;
    // Each finding takes nearly 60 bytes as text, so 2000 of them make over 100,000 bytes, far
    // more than a usual stdio buffer holds. Writes therefore reach the device before the report is
    // complete.
    for (int i = 0; i < 2000; ++i) {
        report.findings.push_back(make_finding(DefinitionKind::Function, "f" + std::to_string(i), "m.f", "m.py",
                                               {{0, 0}, {0, 1}}, 70));
    }
    report.stats = {1, 2000, 2000, 0};
    for (OutputFormat format : {OutputFormat::Text, OutputFormat::Json, OutputFormat::Sarif}) {
        SCOPED_TRACE(static_cast<int>(format));
        // On Linux this device opens normally, but each write to it fails with ENOSPC, the source
        // of the message expected below.
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        Status status = write_report(report, format, full);
        // The stream is closed before the assertions, which may leave the test early. The result
        // of fclose is not looked at, so the error has to come from write_report itself.
        std::fclose(full);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().render(), "cannot write report: No space left on device");
    }
}

}  // namespace
}  // namespace vestigo
