// Why a definition is alive (the chain from what keeps it alive) or dead (its dead users,
// or test code in production mode), answered from one analysis run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/why.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

// Lines are numbered in the comments: chains are checked down to the column.
void write_project(TempTree& tree) {
    tree.file("pyproject.toml",
              "[project]\nname = \"pkg\"\n[project.scripts]\npkg-plugin = \"pkg.core:plugin_main\"\n")
        .file("pkg/__init__.py", "")
        .file("pkg/__main__.py",
              "def launch():\n"          // 1
              "    return run_app()\n")  // 2
        .file("pkg/core.py",
              "def run_app():\n"                     // 1
              "    return step_one()\n"              // 2
              "\n"                                   // 3
              "def step_one():\n"                    // 4
              "    return 1\n"                       // 5
              "\n"                                   // 6
              "def boot():\n"                        // 7
              "    return configure()\n"             // 8
              "\n"                                   // 9
              "def configure():\n"                   // 10
              "    return 2\n"                       // 11
              "\n"                                   // 12
              "boot()\n"                             // 13
              "\n"                                   // 14
              "def pinned():  # vestigo: keep\n"     // 15
              "    return from_pinned()\n"           // 16
              "\n"                                   // 17
              "def from_pinned():\n"                 // 18
              "    return 3\n"                       // 19
              "\n"                                   // 20
              "def plugin_main():\n"                 // 21
              "    return from_plugin()\n"           // 22
              "\n"                                   // 23
              "def from_plugin():\n"                 // 24
              "    return 4\n"                       // 25
              "\n"                                   // 26
              "def old():\n"                         // 27
              "    return render()\n"                // 28
              "\n"                                   // 29
              "def render():\n"                      // 30
              "    return 5\n"                       // 31
              "\n"                                   // 32
              "def lonely():\n"                      // 33
              "    return 6\n"                       // 34
              "\n"                                   // 35
              "class Widget:\n"                      // 36
              "    def render(self):\n"              // 37
              "        return 7\n"                   // 38
              "\n"                                   // 39
              "def only_tests():\n"                  // 40
              "    return 8\n")                      // 41
        .file("tests/test_core.py",
              "from pkg.core import only_tests\n"
              "\n"
              "def test_it():\n"
              "    assert only_tests() == 8\n");
}

Result<WhyAnswer> why(const TempTree& tree, const std::string& target, bool production = false) {
    AnalysisOptions options;
    options.root = tree.root();
    options.settings.production = production;
    options.threads = 2;
    return run_why(options, target);
}

std::string place(const WhyPlace& p) {
    if (!p.position) return p.path;
    return p.path + ":" + std::to_string(p.position->line + 1) + ":" + std::to_string(p.position->character + 1);
}

// One line per step: "path:line:col from -> to".
std::vector<std::string> chain_lines(const WhyTarget& target) {
    std::vector<std::string> lines;
    for (const WhyStep& step : target.chain) {
        lines.push_back(place(step.place) + " " + (step.from.empty() ? "<module>" : step.from) + " '" + step.name +
                        "' -> " + step.to);
    }
    return lines;
}

TEST(Why, LiveDefinitionsGetTheChainFromWhatKeepsThemAlive) {
    TempTree tree;
    write_project(tree);
    struct Case {
        const char* target;
        const char* start_kind;
        const char* start_qualname;  // "" for module-level code
        std::vector<std::string> chain;
    };
    const Case cases[] = {
        // Entry code: a definition of an entry module calls into another file.
        {"pkg.core.step_one",
         "entry-module",
         "pkg.__main__.launch",
         {"pkg/__main__.py:2:12 pkg.__main__.launch 'run_app' -> pkg.core.run_app",
          "pkg/core.py:2:12 pkg.core.run_app 'step_one' -> pkg.core.step_one"}},
        // Module-level code: the call on line 13, then the body of boot.
        {"pkg.core.configure",
         "module-level",
         "",
         {"pkg/core.py:13:1 <module> 'boot' -> pkg.core.boot",
          "pkg/core.py:8:12 pkg.core.boot 'configure' -> pkg.core.configure"}},
        // A keep comment makes its definition an entry point.
        {"pkg.core.from_pinned", "keep", "pkg.core.pinned",
         {"pkg/core.py:16:12 pkg.core.pinned 'from_pinned' -> pkg.core.from_pinned"}},
        // A packaging entry point names the function from outside the tree.
        {"pkg.core.from_plugin", "packaging", "pkg.core.plugin_main",
         {"pkg/core.py:22:12 pkg.core.plugin_main 'from_plugin' -> pkg.core.from_plugin"}},
        // The root itself: no step, the start is the definition.
        {"pkg.core.pinned", "keep", "pkg.core.pinned", {}},
        // Test code counts outside production mode.
        {"pkg.core.only_tests",
         "module-level",
         "",
         {"tests/test_core.py:1:22 <module> 'only_tests' -> pkg.core.only_tests"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Result<WhyAnswer> answer = why(tree, c.target);
        ASSERT_TRUE(answer.ok()) << answer.error().render();
        ASSERT_EQ(answer.value().definitions.size(), 1u);
        const WhyTarget& target = answer.value().definitions[0];
        EXPECT_TRUE(target.alive);
        EXPECT_EQ(target.qualname, c.target);
        EXPECT_EQ(target.start.kind, c.start_kind);
        EXPECT_EQ(target.start.qualname, c.start_qualname);
        EXPECT_EQ(chain_lines(target), c.chain);
        if (!target.chain.empty()) {
            EXPECT_EQ(target.chain.back().to, c.target);
        }
    }
}

TEST(Why, ModuleLevelStartNamesItsFile) {
    TempTree tree;
    write_project(tree);
    Result<WhyAnswer> answer = why(tree, "pkg.core.boot");
    ASSERT_TRUE(answer.ok());
    const WhyStart& start = answer.value().definitions.at(0).start;
    EXPECT_EQ(start.text, "module-level code of pkg/core.py");
    EXPECT_EQ(start.place.path, "pkg/core.py");
}

TEST(Why, DeadDefinitionsNameTheirDeadUsersAndAFindingIdFindsThem) {
    TempTree tree;
    write_project(tree);
    // A bare name answers for every definition of that name, in the order of the tree.
    Result<WhyAnswer> render = why(tree, "render");
    ASSERT_TRUE(render.ok());
    ASSERT_EQ(render.value().definitions.size(), 2u);
    for (const WhyTarget& target : render.value().definitions) {
        SCOPED_TRACE(target.qualname);
        EXPECT_FALSE(target.alive);
        ASSERT_EQ(target.dead_users.size(), 1u);
        EXPECT_EQ(target.dead_users[0].qualname, "pkg.core.old");
        EXPECT_EQ(place(target.dead_users[0].place), "pkg/core.py:27:1");
        EXPECT_FALSE(target.used_from_tests);
        EXPECT_EQ(target.id.size(), 32u);
    }
    EXPECT_EQ(render.value().definitions[0].qualname, "pkg.core.render");
    EXPECT_EQ(render.value().definitions[1].qualname, "pkg.core.Widget.render");

    // Dead with no user at all; its finding id then names it alone.
    Result<WhyAnswer> lonely = why(tree, "lonely");
    ASSERT_TRUE(lonely.ok());
    const WhyTarget& target = lonely.value().definitions.at(0);
    EXPECT_FALSE(target.alive);
    EXPECT_TRUE(target.dead_users.empty());
    EXPECT_EQ(place(target.place), "pkg/core.py:33:1");
    Result<WhyAnswer> by_id = why(tree, target.id);
    ASSERT_TRUE(by_id.ok()) << by_id.error().render();
    ASSERT_EQ(by_id.value().definitions.size(), 1u);
    EXPECT_EQ(by_id.value().definitions[0].qualname, "pkg.core.lonely");

    // A recursive dead function is not its own user.
    tree.file("pkg/loop.py", "def spin(n):\n    return spin(n - 1)\n");
    Result<WhyAnswer> spin = why(tree, "pkg.loop.spin");
    ASSERT_TRUE(spin.ok());
    EXPECT_FALSE(spin.value().definitions.at(0).alive);
    EXPECT_TRUE(spin.value().definitions.at(0).dead_users.empty());
}

TEST(Why, TargetsThatMatchNothingAreErrors) {
    TempTree tree;
    write_project(tree);
    for (const std::string target : {"missing", "pkg.core.missing", "0123456789abcdef0123456789abcdef",
                                     // the id of a live definition is never a finding's
                                     "pkg.core"}) {
        SCOPED_TRACE(target);
        Result<WhyAnswer> answer = why(tree, target);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().render(), "no definition matches '" + target + "'");
    }
}

TEST(Why, ProductionModeSaysWhatOnlyTestsUse) {
    TempTree tree;
    write_project(tree);
    Result<WhyAnswer> answer = why(tree, "only_tests", /*production=*/true);
    ASSERT_TRUE(answer.ok());
    const WhyTarget& target = answer.value().definitions.at(0);
    EXPECT_FALSE(target.alive);
    EXPECT_TRUE(target.used_from_tests);
    EXPECT_TRUE(target.dead_users.empty());
    // What test code defines is no definition of the production tree.
    Result<WhyAnswer> test = why(tree, "test_it", /*production=*/true);
    ASSERT_FALSE(test.ok());
    // A dead definition no test mentions is not said to be used from tests.
    Result<WhyAnswer> lonely = why(tree, "lonely", /*production=*/true);
    ASSERT_TRUE(lonely.ok());
    EXPECT_FALSE(lonely.value().definitions.at(0).used_from_tests);
}

TEST(Why, FindingIdShape) {
    struct Case {
        const char* text;
        bool id;
    };
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef", true},
        {"0123456789ABCDEF0123456789abcdef", false},  // ids are lower case
        {"0123456789abcdef0123456789abcde", false},   // 31 digits
        {"0123456789abcdef0123456789abcdefa", false}, // 33 digits
        {"0123456789abcdeg0123456789abcdef", false},
        {"pkg.core.render", false},
    };
    for (const Case& c : cases) EXPECT_EQ(looks_like_finding_id(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace vestigo
