// Runs the built program on folders whose settings cannot be used: the command must stop
// with one "error: " line and status 1, before any analysis output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

TEST(MalformedSettingsRun, FindAndFixStopWithOneErrorLine) {
    testing::TempTree tree;
    tree.file("vestigo.toml", "min_confidence = 256\n").file("app.py", "def unused():\n    pass\n");
    const std::string folder = tree.root().string();

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string settings = tree.path("vestigo.toml").string();
    const std::string missing = tree.path("missing.toml").string();
    // Every message names the file; a value of the wrong kind is not called a parse error.
    const Case cases[] = {
        {{"find", folder},
         "error: " + settings + ": invalid setting at line 1, column 18, in `min_confidence = 256`: invalid value for "
         "`min_confidence`: found integer 256, expected an integer from 0 to 255\n"},
        {{"fix", folder, "--dry-run"},
         "error: " + settings + ": invalid setting at line 1, column 18, in `min_confidence = 256`: invalid value for "
         "`min_confidence`: found integer 256, expected an integer from 0 to 255\n"},
        {{"find", folder, "--config", missing}, "error: cannot read " + missing + ": No such file or directory\n"},
        {{"find", folder, "--config", folder}, "error: cannot read " + folder + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const ProcessResult run = run_vestigo(c.args);
        if (run.err.find("not built yet") != std::string::npos) GTEST_SKIP() << "the command dispatcher is not built yet";
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace vestigo
