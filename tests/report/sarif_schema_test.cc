/*
 * Checks SARIF logs against the published schema by running a Python validator on them. A test
 * captures a log, save writes it to the temporary tree, and validate passes the resulting paths to
 * the script. One test expects the logs to pass; the other spoils a good log and expects it to be
 * refused.
 */
#include <gtest/gtest.h>

#include "report_fixtures.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::capture_report;
using testing::make_finding;

// Debian's interpreter: it is the one that carries jsonschema and rfc3987.
const char* const SYSTEM_PYTHON = "/usr/bin/python3";

class SarifSchema : public ::testing::Test {
protected:
    std::string save(const std::string& name, const std::string& text) {
        dir_.file(name, text);
        return dir_.path(name).string();
    }

    // The script takes the schema first and then any number of logs, so one process checks them
    // all.
    ProcessResult validate(const std::vector<std::string>& logs) {
        std::vector<std::string> argv = {SYSTEM_PYTHON, VESTIGO_SOURCE_DIR "/tests/report/validate_sarif.py",
                                         VESTIGO_SOURCE_DIR "/tests/data/sarif-schema-2.1.0.json"};
        argv.insert(argv.end(), logs.begin(), logs.end());
        return run_process(argv);
    }

    // Belongs to the fixture, so the saved logs outlive the validator's run.
    testing::TempTree dir_;
};

Report awkward_report() {
    Report report;
    const char* const paths[] = {
        "pkg/mod.py", "my dir/x.py", "100%/a#b?c.py", "c:/x.py", "t\tab\"q\\.py", "caf\xC3\xA9/\xE6\x97\xA5.py",
    };
    const DefinitionKind kinds[] = {DefinitionKind::Function, DefinitionKind::Class, DefinitionKind::Variable,
                                    DefinitionKind::Method};
    // Counts across both loops, giving each of the 6 x 4 = 24 findings its own line, which matches
    // the stats below. Even lines get confidence 70, odd ones 90.
    std::uint32_t line = 0;
    for (const char* path : paths) {
        for (DefinitionKind kind : kinds) {
            report.findings.push_back(make_finding(kind, "n\xC3\xA4me", "q.n\xC3\xA4me", path, {{line, 0}, {line + 1, 3}},
                                                   line % 2 ? 90 : 70));
            ++line;
        }
    }
    report.stats = {6, 24, 24, 0};
    return report;
}

TEST_F(SarifSchema, LogsValidateIncludingAwkwardPaths) {
    auto [empty_status, empty_log] = capture_report(Report{}, OutputFormat::Sarif);
    auto [status, log] = capture_report(awkward_report(), OutputFormat::Sarif);
    ASSERT_TRUE(empty_status.ok());
    ASSERT_TRUE(status.ok());
    ProcessResult result = validate({save("empty.sarif", empty_log), save("awkward.sarif", log)});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
}

TEST_F(SarifSchema, ValidatorRejectsAnUnencodedUri) {
    // Guards the check above: with format checking off, a raw space would pass unnoticed.
    auto [status, log] = capture_report(awkward_report(), OutputFormat::Sarif);
    ASSERT_TRUE(status.ok());
    // The quotes are part of the match, so a whole JSON string is replaced. Four findings share
    // this path; spoiling the first is enough.
    const std::string encoded = "\"my%20dir/x.py\"";
    const std::size_t at = log.find(encoded);
    ASSERT_NE(at, std::string::npos);
    log.replace(at, encoded.size(), "\"my dir/x.py\"");
    ProcessResult result = validate({save("raw.sarif", log)});
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    // Python also exits with 1 on an uncaught exception, but then writes to standard error;
    // finding "uri" in standard output shows that the format check did the refusing.
    EXPECT_NE(result.out.find("uri"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace vestigo
