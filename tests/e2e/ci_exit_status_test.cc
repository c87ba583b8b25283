// Failing a CI job on findings: --fail-on-findings and the fail_on_findings setting give
// status 3 for a find that reports something and a fix --dry-run that would remove
// something; every other status keeps its meaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

// Nothing calls unused. CLEAN is this text with that function and the two blank lines after it cut
// out, and FixThatRemovesSucceeds compares the fixed file with it byte for byte, so the two
// constants have to change together.
const char* const DEAD = "def used():\n    return 1\n\n\ndef unused():\n    return 2\n\n\nprint(used())\n";
const char* const CLEAN = "def used():\n    return 1\n\n\nprint(used())\n";

TEST(CiExitStatus, StatusThreeOnlyWhenAskedForAndSomethingIsReported) {
    struct Case {
        const char* name;
        const char* source;
        const char* settings;  // vestigo.toml, nullptr for none
        std::vector<std::string> args;
        int status;
    };
    // Status 3 follows what is reported, not what exists: --min-confidence 90 drops the finding
    // and the status goes back to 0. The value in "fail_on_findings = 1" is an integer and not a
    // boolean, and the resulting error keeps status 1 although the option is given as well.
    const Case cases[] = {
        {"findings without the option", DEAD, nullptr, {"find"}, 0},
        {"findings with the option", DEAD, nullptr, {"find", "--fail-on-findings"}, 3},
        {"findings in JSON", DEAD, nullptr, {"find", "--fail-on-findings", "--format", "json"}, 3},
        {"findings in SARIF", DEAD, nullptr, {"find", "--fail-on-findings", "--format", "sarif"}, 3},
        {"no findings", CLEAN, nullptr, {"find", "--fail-on-findings"}, 0},
        {"the setting", DEAD, "fail_on_findings = true\n", {"find"}, 3},
        {"the setting set false", DEAD, "fail_on_findings = false\n", {"find"}, 0},
        {"findings filtered away", DEAD, nullptr, {"find", "--fail-on-findings", "--min-confidence", "90"}, 0},
        {"a settings error stays 1", DEAD, "fail_on_findings = 1\n", {"find", "--fail-on-findings"}, 1},
        {"a dry run that would remove", DEAD, nullptr, {"fix", "--dry-run", "--fail-on-findings"}, 3},
        {"a dry run by the setting", DEAD, "fail_on_findings = true\n", {"fix", "--dry-run", "--format", "json"}, 3},
        {"a dry run with nothing to remove", CLEAN, nullptr, {"fix", "--dry-run", "--fail-on-findings"}, 0},
        {"a dry run without the option", DEAD, nullptr, {"fix", "--dry-run"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case keeps one case's vestigo.toml from acting on the next.
        TempTree tree;
        tree.file("app.py", c.source);
        if (c.settings) tree.file("vestigo.toml", c.settings);
        std::vector<std::string> args = c.args;
        // The root goes right behind the command: {"find", "--fail-on-findings"} becomes find,
        // root, --fail-on-findings. For a lone {"find"}, begin() + 1 equals end() and the insert
        // appends.
        args.insert(args.begin() + 1, tree.root().string());
        const ProcessResult r = run_vestigo(args);
        EXPECT_EQ(r.exit_code, c.status) << r.out << r.err;
        EXPECT_EQ(testing::read_text(tree.path("app.py")), c.source);  // nothing written
        // The root was inserted behind the command, so front() still names it. The dry runs are
        // left out of this check.
        if (c.status == 3 && args.front() == "find") {
            EXPECT_NE(r.out.find("unused"), std::string::npos) << r.out;  // the report is still printed
        }
    }
}

TEST(CiExitStatus, FixThatRemovesSucceeds) {
    // Writing the fix is the job asked for, not a finding left behind: status 0.
    TempTree tree;
    tree.file("app.py", DEAD);
    const ProcessResult r = run_vestigo({"fix", tree.root().string(), "--yes", "--fail-on-findings"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Equality with CLEAN also pins down the spacing: the blank lines that followed the function
    // go with it.
    EXPECT_EQ(testing::read_text(tree.path("app.py")), CLEAN);
}

TEST(CiExitStatus, HelpTellsTheStatuses) {
    for (const char* command : {"find", "fix"}) {
        SCOPED_TRACE(command);
        const ProcessResult r = run_vestigo({command, "--help"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.out.find("--fail-on-findings"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("3 findings reported with --fail-on-findings"), std::string::npos) << r.out;
    }
    // The help of the program itself, without a command, has its own status summary; only its
    // opening words are pinned here.
    EXPECT_NE(run_vestigo({"--help"}).out.find("Exit status: 0 success"), std::string::npos);
}

}  // namespace
}  // namespace vestigo
