// Adopting the tool on a code base with known dead code: a baseline written once, then
// runs that report, fail on and fix only what is new.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

// The last line calls used, which leaves old_a and old_b as the two findings SetUp expects in the
// baseline. The text has 13 lines, and the positions expected for new_c count on from there.
const std::string KNOWN =
    "def used():\n    return 1\n\n\ndef old_a():\n    return 2\n\n\ndef old_b():\n    return 3\n\n\nprint(used())\n";
const std::string NEW_DEAD = "\n\ndef new_c():\n    return 4\n";

// Each test starts with app.py holding KNOWN and a baseline just written from it. The baseline
// lies beside proj, not in it, so it is outside the folder being scanned.
class BaselineRun : public ::testing::Test {
protected:
    void SetUp() override {
        tree_.file("proj/app.py", KNOWN);
        // Writing a baseline counts as success: status 0 even though --fail-on-findings is given
        // and there are two findings. The ASSERT below ends the test at once when this fails,
        // since the test bodies build on the written file.
        const ProcessResult w = find({"--write-baseline", baseline(), "--fail-on-findings"});
        ASSERT_EQ(w.exit_code, 0) << w.err;
        EXPECT_EQ(w.out, "Wrote 2 finding(s) to the baseline " + baseline() + ".\n");
        EXPECT_EQ(w.err, "");
    }

    std::string root() const { return tree_.path("proj").string(); }
    std::string baseline() const { return tree_.path("known.json").string(); }

    ProcessResult find(std::vector<std::string> args) {
        // The command and the root go in front, so callers pass just the options that follow them.
        args.insert(args.begin(), {"find", root()});
        return run_vestigo(args);
    }

    TempTree tree_;
};

TEST_F(BaselineRun, ScenariosOfACiJob) {
    struct Case {
        const char* name;
        std::string source;       // app.py
        const char* baseline;     // replaces the written baseline when not nullptr
        int status;
        std::string out;
        std::string err;
    };
    const std::string b = baseline();
    // Order matters: the loop shares one tree and does not write the first baseline back, so the
    // cases that need it come before the two that overwrite it. The second case pushes both known
    // functions down three lines and still expects them to match, so a baseline entry must not
    // depend on where the definition stands.
    const Case cases[] = {
        {"all findings in the baseline", KNOWN, nullptr, 0,
         "No dead code found (1 files, 3 definitions).\n"
         "Baseline: 2 known finding(s) not shown, 0 baseline entry(s) no longer found.\n",
         ""},
        {"edits elsewhere in the file move the known findings", "import os\n\n\n" + KNOWN, nullptr, 0,
         "No dead code found (1 files, 3 definitions).\n"
         "Baseline: 2 known finding(s) not shown, 0 baseline entry(s) no longer found.\n",
         ""},
        {"a new finding beside the baseline", KNOWN + NEW_DEAD, nullptr, 3,
         "app.py:16:1: DC001 function 'new_c' is unused (confidence 70)\n"
         "\n"
         "1 dead definition(s) in 1 file(s) (4 definitions scanned).\n"
         "Baseline: 2 known finding(s) not shown, 0 baseline entry(s) no longer found.\n",
         ""},
        {"a stale baseline entry", "def used():\n    return 1\n\n\ndef old_b():\n    return 3\n\n\nprint(used())\n",
         nullptr, 0,
         "No dead code found (1 files, 2 definitions).\n"
         "Baseline: 1 known finding(s) not shown, 1 baseline entry(s) no longer found.\n",
         ""},
        {"a malformed baseline", KNOWN, "{\"version\": 1, \"findings\": {}}", 1, "",
         "error: baseline '" + b + "' is not valid: expected a \"findings\" array\n"},
        {"an empty baseline file", KNOWN, "", 1, "",
         "error: baseline '" + b + "' is not valid: parse error at line 1, column 1: syntax error while parsing "
         "value - unexpected end of input; expected '[', '{', or a literal\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree_.file("proj/app.py", c.source);
        // nullptr leaves the file as it is, while "" is a real replacement that empties it.
        if (c.baseline) tree_.file("known.json", c.baseline);
        const ProcessResult r = find({"--baseline", b, "--fail-on-findings"});
        EXPECT_EQ(r.exit_code, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    tree_.file("proj/app.py", KNOWN);
    std::filesystem::remove(tree_.path("known.json"));
    // A baseline that cannot be read is an error and not an empty baseline, so the status is 1
    // even without --fail-on-findings.
    const ProcessResult missing = find({"--baseline", b});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "error: cannot read baseline '" + b + "': No such file or directory\n");
}

TEST_F(BaselineRun, OtherFormatsListOnlyWhatIsNew) {
    tree_.file("proj/app.py", KNOWN + NEW_DEAD);
    const ProcessResult json = find({"--baseline", baseline(), "--format", "json"});
    // new_c is reported, but without --fail-on-findings that does not change the status.
    EXPECT_EQ(json.exit_code, 0) << json.err;
    EXPECT_NE(json.out.find("\"name\": \"new_c\""), std::string::npos);
    EXPECT_EQ(json.out.find("old_a"), std::string::npos);
    // The stats count what is left after the baseline is applied: one dead definition, not three.
    EXPECT_NE(json.out.find("\"dead\": 1,"), std::string::npos) << json.out;
    const ProcessResult github = find({"--baseline", baseline(), "--format", "github"});
    // Positions are one-based with an exclusive end: "    return 4" has twelve characters, so
    // endColumn is 13. The path carries the root in front, where the text report shows app.py
    // alone.
    EXPECT_EQ(github.out,
              "::warning file=" + root() + "/app.py,line=16,col=1,endLine=17,endColumn=13,title=DC001 unused-function"
              "::Function 'new_c' is never referenced in the workspace\n");
}

TEST_F(BaselineRun, TheSettingIsRelativeToTheSettingsFile) {
    tree_.file("proj/app.py", KNOWN + NEW_DEAD);
    // Seen from proj, ../known.json is the file SetUp wrote. The run below starts in the parent of
    // the tree's root, from where the same text would lead elsewhere.
    tree_.file("proj/vestigo.toml", "baseline = \"../known.json\"\nfail_on_findings = true\n");
    // Run from elsewhere: the path is the settings file's, not the working directory's.
    const ProcessResult r = run_process({VESTIGO_BINARY, "find", root()}, tree_.root().parent_path());
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_EQ(r.err, "");  // both keys are known settings: no warning
    EXPECT_NE(r.out.find("'new_c'"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("'old_a'"), std::string::npos) << r.out;
    // The option wins over the setting.
    tree_.file("other.json", "{\"version\": 1, \"findings\": []}");
    // An empty list hides nothing, so old_a, old_b and new_c all show. Had the setting's baseline
    // been used, the count would be 1.
    const ProcessResult other = find({"--baseline", tree_.path("other.json").string()});
    EXPECT_NE(other.out.find("3 dead definition(s)"), std::string::npos) << other.out;
}

TEST_F(BaselineRun, FixKeepsWhatTheBaselineListsUnlessIdsAreGiven) {
    tree_.file("proj/app.py", KNOWN + NEW_DEAD);
    // The dry run holds back old_a and old_b, and the one removal left is enough for status 3.
    const ProcessResult dry = run_vestigo({"fix", root(), "--dry-run", "--baseline", baseline(), "--fail-on-findings"});
    EXPECT_EQ(dry.exit_code, 3) << dry.err;
    EXPECT_EQ(dry.out,
              "Would remove function 'new_c' in app.py\n\nWould remove 1 definition(s) across 1 file(s).\n"
              "(dry-run: no files were written)\n");

    const ProcessResult fixed = run_vestigo({"fix", root(), "--yes", "--baseline", baseline()});
    EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
    const std::string after = testing::read_text(tree_.path("proj/app.py"));
    EXPECT_EQ(after.find("new_c"), std::string::npos) << after;
    // Comparing only the start leaves open which blank lines remain where new_c stood.
    EXPECT_TRUE(after.starts_with(KNOWN)) << after;  // the known dead code is all still there

    // Only baseline entries are left now. They do not count as something to remove, so the status
    // is 0 and not 3.
    const ProcessResult again = run_vestigo({"fix", root(), "--dry-run", "--baseline", baseline(), "--fail-on-findings"});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, "Nothing to fix.\n");

    // An id picks a finding out whatever the baseline says.
    const ProcessResult json = find({"--format", "json"});
    const std::size_t at = json.out.find("\"id\": \"");
    ASSERT_NE(at, std::string::npos) << json.out;
    // Skips the seven characters of the key and opening quote, then takes the 32 digits of the id.
    // No baseline was passed to this find, so old_a, the earlier of the two old functions, comes
    // first.
    const std::string id = json.out.substr(at + 7, 32);
    const ProcessResult by_id = run_vestigo({"fix", root(), "--yes", "--baseline", baseline(), "--ids", id});
    EXPECT_EQ(by_id.exit_code, 0) << by_id.err;
    EXPECT_NE(by_id.out.find("Removed function 'old_a' in app.py"), std::string::npos) << by_id.out;
}

}  // namespace
}  // namespace vestigo
