// What the report leaves out stays in the source: definitions under the minimum
// confidence, names to ignore, public names under keep_public, switched-off codes,
// suppressed definitions and, for `fix --ids`, every finding not selected. What such a
// definition uses must stay too, or the code left behind breaks.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

// A kept user and the private helper it alone uses. They share a file: an import of the
// helper would be a use at module level, which keeps it alive anyway.
const std::string HELPER = "\n\ndef _helper():\n    return 1\n";

TEST(FixKeepsWhatStays, WhatAFilteredDefinitionUsesIsNeitherReportedNorCut) {
    struct Case {
        const char* label;
        std::string user;                // calls _helper
        std::string settings;            // vestigo.toml
        std::vector<std::string> flags;  // for find and fix alike
        std::string helper = HELPER;     // lib.py, after the user when it is there too
        std::string user_file = "lib.py";
    };
    const Case cases[] = {
        {"below the minimum confidence", "def public_dead():\n    return _helper()\n", "",
         {"--min-confidence", "90"}},
        {"a name to ignore", "def _visit_x():\n    return _helper()\n",
         "ignore_names = [\"_visit_*\"]\n", {}},
        {"a public name under keep_public", "def api():\n    return _helper()\n",
         "keep_public = true\n", {}},
        {"a switched-off code", "def _user():\n    return _helper\n", "ignore = [\"DC001\"]\n",
         {}, "\n_helper = 1\n"},
        {"a suppressed line", "def _user():  # noqa\n    return _helper()\n", "", {}},
        // The user in a file of its own: the suppression must not cover the helper.
        {"a suppressed file", "# vestigo: ignore-file\nimport lib\n\n\ndef _user():\n    return lib._helper()\n", "", {},
         HELPER, "other.py"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempTree tree;
        const std::string lib = c.user_file == "lib.py" ? c.user + c.helper : c.helper;
        tree.file("lib.py", lib).file("main.py", "print(1)\n");
        if (c.user_file != "lib.py") tree.file(c.user_file, c.user);
        if (!c.settings.empty()) tree.file("vestigo.toml", c.settings);

        std::vector<std::string> find = {"find", "--format", "json", tree.root().string()};
        find.insert(find.end(), c.flags.begin(), c.flags.end());
        ProcessResult found = run_vestigo(find);
        ASSERT_EQ(found.exit_code, 0) << found.err;
        const nlohmann::json report = nlohmann::json::parse(found.out);
        for (const auto& finding : report["findings"]) {
            EXPECT_NE(finding["name"], "_helper") << "reported although kept code uses it";
        }

        std::vector<std::string> fix = {"fix", "--yes", tree.root().string()};
        fix.insert(fix.end(), c.flags.begin(), c.flags.end());
        ProcessResult fixed = run_vestigo(fix);
        ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
        EXPECT_EQ(testing::read_text(tree.path("lib.py")), lib);
        EXPECT_EQ(testing::read_text(tree.path(c.user_file)), c.user_file == "lib.py" ? lib : c.user);
    }
}

std::string id_of(const std::string& report, const std::string& name) {
    const nlohmann::json parsed = nlohmann::json::parse(report);
    for (const auto& finding : parsed["findings"]) {
        if (finding["name"] == name) return finding["id"].get<std::string>();
    }
    ADD_FAILURE() << name << " not reported";
    return "";
}

TEST(FixKeepsWhatStays, ASelectedFindingThatAnUnselectedOneUsesIsKeptAndSaysWho) {
    testing::TempTree tree;
    // dead_user (not selected) uses _middle (selected), which uses _leaf (selected); _alone
    // (selected) goes.
    const std::string kept =
        "def dead_user():\n    return _middle()\n\n\ndef _middle():\n    return _leaf()\n\n\ndef _leaf():\n    return 1\n";
    tree.file("lib.py", kept + "\n\ndef _alone():\n    return 2\n");
    ProcessResult found = run_vestigo({"find", "--format", "json", tree.root().string()});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    const std::string ids = id_of(found.out, "_middle") + "," + id_of(found.out, "_leaf") + "," +
                            id_of(found.out, "_alone") + ",DC001-nothing";

    ProcessResult fixed = run_vestigo({"fix", "--yes", "--ids", ids, tree.root().string()});
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    EXPECT_EQ(fixed.err,
              "warning: --ids: no finding has the id DC001-nothing\n"
              "skipped: lib.py:_middle: kept, used by lib.dead_user in lib.py, which stays\n"
              "skipped: lib.py:_leaf: kept, used by lib._middle in lib.py, which stays\n");
    EXPECT_EQ(testing::read_text(tree.path("lib.py")), kept + "\n\n");
}

TEST(FixJsonSummary, IsOneValidDocumentAlsoWhenThereIsNothingToFix) {
    testing::TempTree tree;
    tree.file("a.py", "print(1)\n");
    for (const char* mode : {"--yes", "--dry-run"}) {
        SCOPED_TRACE(mode);
        ProcessResult fixed = run_vestigo({"fix", mode, "--format", "json", tree.root().string()});
        ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
        const nlohmann::json document = nlohmann::json::parse(fixed.out);
        EXPECT_EQ(document["files_changed"], 0);
        EXPECT_TRUE(document["removed"].empty());
        EXPECT_TRUE(document["skipped"].empty());
        EXPECT_EQ(document["dry_run"], std::string(mode) == "--dry-run");
    }
}

}  // namespace
}  // namespace vestigo
