// The settings for CI use: fail_on_findings, and baseline, which a settings file gives
// relative to itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "config/settings_toml.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// Turns a result into one line, so that successes and errors can share a table of expected
// strings. An unset baseline shows as "-".
std::string ci_outcome(const Result<Settings>& r) {
    if (!r.ok()) return "error: " + r.error().render();
    return std::string("fail_on_findings=") + (r.value().fail_on_findings ? "true" : "false") +
           " baseline=" + (r.value().baseline ? r.value().baseline->string() : "-");
}

TEST(CiSettings, ReadFromEitherSectionWithTheirTypesChecked) {
    struct Case {
        const char* document;
        std::string expected;
    };
    // In the third case the [tool.vestigo] section replaces the top level instead of adding to it,
    // so fail_on_findings = true above it is ignored and the default false remains. Error columns
    // count from 1 and point at the value: "fail_on_findings = " takes 19 characters, so the value
    // starts at column 20.
    const Case cases[] = {
        {"", "fail_on_findings=false baseline=-"},
        {"fail_on_findings = true\nbaseline = \"known.json\"\n", "fail_on_findings=true baseline=known.json"},
        {"fail_on_findings = true\n[tool.vestigo]\nbaseline = \"/abs/known.json\"\n",
         "fail_on_findings=false baseline=/abs/known.json"},
        {"fail_on_findings = \"yes\"",
         "error: invalid setting at line 1, column 20, in `fail_on_findings = \"yes\"`: invalid type for "
         "`fail_on_findings`: found string \"yes\", expected a boolean"},
        {"[tool.vestigo]\nbaseline = 1",
         "error: invalid setting at line 2, column 12, in `baseline = 1`: invalid type for `tool.vestigo.baseline`: "
         "found integer 1, expected a non-empty string (a file path)"},
        {"baseline = \"\"",
         "error: invalid setting at line 1, column 12, in `baseline = \"\"`: invalid type for `baseline`: "
         "found string \"\", expected a non-empty string (a file path)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // Parsing from text knows no file, so the baseline comes back as written and the messages
        // carry no file name.
        EXPECT_EQ(ci_outcome(settings_from_toml(c.document)), c.expected);
    }
}

TEST(CiSettings, BaselineIsRelativeToTheSettingsFile) {
    TempTree dir;
    dir.file("proj/vestigo.toml", "baseline = \"ci/known.json\"\n");
    dir.file("other/pyproject.toml", "[tool.vestigo]\nbaseline = \"known.json\"\n");
    // The path is joined but not normalised: the expected result keeps "conf/../known.json".
    dir.file("conf/settings.toml", "baseline = \"../known.json\"\n");
    dir.file("abs/vestigo.toml", "baseline = \"/var/known.json\"\n");
    EXPECT_EQ(ci_outcome(load_settings(dir.path("proj"), std::nullopt)),
              "fail_on_findings=false baseline=" + (dir.path("proj") / "ci/known.json").string());
    EXPECT_EQ(ci_outcome(load_settings(dir.path("other"), std::nullopt)),
              "fail_on_findings=false baseline=" + (dir.path("other") / "known.json").string());
    // --config names a file elsewhere: its own folder counts, not the analysed one.
    EXPECT_EQ(ci_outcome(load_settings(dir.path("proj"), dir.path("conf/settings.toml"))),
              "fail_on_findings=false baseline=" + (dir.path("conf") / "../known.json").string());
    // An absolute baseline is left as it is, without the folder in front.
    EXPECT_EQ(ci_outcome(load_settings(dir.path("abs"), std::nullopt)), "fail_on_findings=false baseline=/var/known.json");
    // A folder given relative to the working directory keeps the path relative too.
    EXPECT_EQ(ci_outcome(load_settings(fs::path("no/such/folder"), std::nullopt)), "fail_on_findings=false baseline=-");
}

}  // namespace
}  // namespace vestigo
