// `vestigo why` as a user runs it, and production mode of find and why.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

// The tests below rely on exact lines and columns here, so adding or moving a line changes what
// they must expect. Module-level code keeps helper alive, and helper keeps shout alive. Nothing
// uses old or stale; render is used only by old, checked by stale and a test, and probe by a test
// alone.
void write_tree(TempTree& tree) {
    tree.file("app/__init__.py", "")
        .file("app/main.py",
              "from app.util import helper\n"
              "\n"
              "helper(1)\n"
              "\n"
              "def old():\n"
              "    return render()\n"
              "\n"
              "def render():\n"
              "    return 2\n"
              "\n"
              "def checked():\n"
              "    return 3\n"
              "\n"
              "def stale():\n"
              "    return checked()\n"
              "\n"
              "def probe():\n"
              "    return 4\n")
        .file("app/util.py", "def helper(x):\n    return shout(x)\n\ndef shout(x):\n    return x\n")
        .file("tests/test_main.py",
              "from app.main import checked, probe\n"
              "\n"
              "def make_data():\n"
              "    return []\n"
              "\n"
              "def test_checked():\n"
              "    assert checked() == 3 and probe() == 4\n");
}

TEST(WhyCommand, TextShowsTheChainOrTheDeadUsers) {
    TempTree tree;
    write_tree(tree);
    ProcessResult alive = run_vestigo({"why", "shout", tree.root().string()});
    ASSERT_EQ(alive.exit_code, 0) << alive.err;
    EXPECT_EQ(alive.out,
              "function 'shout' (app.util.shout) at app/util.py:4:1 is alive:\n"
              "  start: module-level code of app/main.py\n"
              "  app/main.py:1:22: module-level code mentions 'helper' -> app.util.helper\n"
              "  app/util.py:2:12: app.util.helper mentions 'shout' -> app.util.shout\n");

    ProcessResult dead = run_vestigo({"why", "app.main.render", tree.root().string()});
    ASSERT_EQ(dead.exit_code, 0) << dead.err;
    // The finding id between the two compared parts is left open, so the test does not depend on
    // its value.
    EXPECT_TRUE(dead.out.starts_with("function 'render' (app.main.render) at app/main.py:8:1 is dead (finding "))
        << dead.out;
    EXPECT_TRUE(dead.out.ends_with("): used only by dead code:\n  app.main.old at app/main.py:5:1\n")) << dead.out;
}

TEST(WhyCommand, JsonCarriesTheSameAsData) {
    TempTree tree;
    write_tree(tree);
    // The bare name is enough to look up a definition, as the qualified one is in the text test;
    // only one function in the tree is called render, hence exactly one result.
    ProcessResult run = run_vestigo({"why", "--format", "json", "render", tree.root().string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc["target"], "render");
    ASSERT_EQ(doc["definitions"].size(), 1u);
    const nlohmann::json& d = doc["definitions"][0];
    EXPECT_EQ(d["alive"], false);
    EXPECT_EQ(d["kind"], "function");
    EXPECT_EQ(d["qualname"], "app.main.render");
    EXPECT_EQ(d["reason"], "used only by dead code");
    EXPECT_EQ(d["place"], nlohmann::json({{"path", "app/main.py"}, {"line", 8}, {"column", 1}}));
    EXPECT_EQ(d["dead_users"][0]["qualname"], "app.main.old");
    // The id is the one find reports for the same definition.
    ProcessResult found = run_vestigo({"find", "--format", "json", tree.root().string()});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    bool same_id = false;
    // The parsed report needs a name of its own: looping over a member of a temporary document
    // would leave the loop with a reference to a destroyed object.
    const nlohmann::json report = nlohmann::json::parse(found.out);
    for (const nlohmann::json& finding : report["findings"]) {
        same_id = same_id || (finding["qualname"] == "app.main.render" && finding["id"] == d["id"]);
    }
    EXPECT_TRUE(same_id) << found.out;

    ProcessResult live = run_vestigo({"why", "--format", "json", "app.util.shout", tree.root().string()});
    ASSERT_EQ(live.exit_code, 0) << live.err;
    // Storing the element by value copies it out of the temporary document, which is gone after
    // this statement.
    const nlohmann::json l = nlohmann::json::parse(live.out)["definitions"][0];
    EXPECT_EQ(l["alive"], true);
    EXPECT_EQ(l["start"]["kind"], "module-level");
    // Module-level code belongs to no definition, so its qualname is JSON null here, and so is
    // `from` in the first chain step.
    EXPECT_EQ(l["start"]["qualname"], nullptr);
    ASSERT_EQ(l["chain"].size(), 2u);
    // The step is compared as a whole object, so a missing or an additional key fails the test
    // too.
    EXPECT_EQ(l["chain"][0], nlohmann::json({{"place", {{"path", "app/main.py"}, {"line", 1}, {"column", 22}}},
                                             {"from", nullptr},
                                             {"name", "helper"},
                                             {"to", "app.util.helper"},
                                             {"by_string", false}}));
    EXPECT_EQ(l["chain"][1]["from"], "app.util.helper");
}

TEST(WhyCommand, UsageAndLookupFailures) {
    TempTree tree;
    write_tree(tree);
    // A well-formed command that finds nothing exits with 1; the two wrong command lines below,
    // one without a target and one with a format that why does not take, exit with 2.
    ProcessResult none = run_vestigo({"why", "nowhere", tree.root().string()});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.err, "error: no definition matches 'nowhere'\n");
    EXPECT_EQ(none.out, "");
    ProcessResult missing = run_vestigo({"why"});
    EXPECT_EQ(missing.exit_code, 2);
    ProcessResult sarif = run_vestigo({"why", "--format", "sarif", "render", tree.root().string()});
    EXPECT_EQ(sarif.exit_code, 2);
}

// Production mode from the option and from the setting: what only tests use is reported,
// what tests define is not, and test_paths decides what test code is.
TEST(ProductionMode, TestCodeNeitherCountsNorIsReported) {
    struct Case {
        const char* name;
        const char* settings;  // vestigo.toml, or none
        bool option;
        bool checked_dead;     // app.main.checked reported
        bool make_data_dead;   // tests/test_main.py's make_data reported
    };
    const Case cases[] = {
        {"default", nullptr, false, false, true},
        {"option", nullptr, true, true, false},
        {"setting", "production = true\n", false, true, false},
        {"setting off, option on", "production = false\n", true, true, false},
        // Other test paths: tests/ is production code again.
        {"test_paths", "production = true\ntest_paths = [\"checks/**\"]\n", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        write_tree(tree);
        // A null settings pointer means that no vestigo.toml exists at all, which is not the same
        // case as a file that says false.
        if (c.settings != nullptr) tree.file("vestigo.toml", c.settings);
        std::vector<std::string> args{"find", "--format", "json", tree.root().string()};
        if (c.option) args.push_back("--production");
        ProcessResult run = run_vestigo(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        bool checked = false;
        bool make_data = false;
        const nlohmann::json report = nlohmann::json::parse(run.out);
        for (const nlohmann::json& finding : report["findings"]) {
            // Each flag stays true once a finding has matched, so the order of findings does not
            // matter.
            checked = checked || finding["qualname"] == "app.main.checked";
            make_data = make_data || finding["name"] == "make_data";
        }
        EXPECT_EQ(checked, c.checked_dead);
        EXPECT_EQ(make_data, c.make_data_dead);
    }
}

TEST(ProductionMode, WhySaysUsedOnlyFromTests) {
    TempTree tree;
    write_tree(tree);
    struct Case {
        const char* target;
        const char* ending;
    };
    // Each ending starts at the bracket that closes the finding id, so the id is not compared but
    // nothing may follow the expected text. For checked both kinds of user are given, and the dead
    // one is listed with its place.
    const Case cases[] = {
        {"probe", "): used only from tests\n"},
        {"checked", "): used only from tests and by dead code:\n  app.main.stale at app/main.py:14:1\n"},
        {"stale", "): never referenced by live code\n"},
    };
    for (const Case& c : cases) {
        ProcessResult run = run_vestigo({"why", "--production", c.target, tree.root().string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(run.out.ends_with(c.ending)) << run.out;
    }
    // Without the option the same tree gives the opposite answer for checked, since the call in
    // test_checked counts again.
    ProcessResult normal = run_vestigo({"why", "checked", tree.root().string()});
    ASSERT_EQ(normal.exit_code, 0) << normal.err;
    EXPECT_NE(normal.out.find(" is alive:\n"), std::string::npos) << normal.out;
}

TEST(ProductionMode, SettingMustBeABoolean) {
    TempTree tree;
    write_tree(tree);
    // In TOML a quoted "yes" is a string, so the run has to stop with an error that names the key
    // instead of reading it as true or ignoring it.
    tree.file("vestigo.toml", "production = \"yes\"\n");
    ProcessResult run = run_vestigo({"find", tree.root().string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("production"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vestigo
