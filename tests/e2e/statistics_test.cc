// find --statistics from the command line: counts instead of findings in text, a second
// document after the report in JSON, refused with SARIF (one document is all it may hold).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

TEST(Statistics, TextJsonAndSarif) {
    testing::TempTree tree;
    tree.file("pkg/a.py", "def dead_one():\n    pass\n\n\ndef dead_two():\n    pass\n")
        .file("main.py", "class Unused:\n    pass\n");

    ProcessResult text = run_vestigo({"find", tree.root().string(), "--statistics"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out,
              "2  DC001  unused-function\n1  DC002  unused-class\n\n2  pkg/\n1  .\n\n"
              "3 dead definition(s) in 2 file(s) (2 files, 3 definitions scanned).\n");

    ProcessResult json = run_vestigo({"find", tree.root().string(), "--statistics", "--format", "json"});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // The report as without the flag, then the counts as a document of their own.
    ProcessResult plain = run_vestigo({"find", tree.root().string(), "--format", "json"});
    ASSERT_EQ(json.out.compare(0, plain.out.size(), plain.out), 0) << json.out;
    const nlohmann::json counts = nlohmann::json::parse(json.out.substr(plain.out.size()));
    EXPECT_EQ(counts.at("statistics").at("total"), 3);
    EXPECT_EQ(counts.at("statistics").at("by_folder")[0].at("folder"), "pkg");

    ProcessResult sarif = run_vestigo({"find", tree.root().string(), "--statistics", "--format", "sarif"});
    EXPECT_EQ(sarif.exit_code, 2);
    EXPECT_NE(sarif.err.find("--statistics"), std::string::npos) << sarif.err;
    EXPECT_EQ(sarif.out, "");
}

}  // namespace
}  // namespace vestigo
