// fix takes out the module-level imports that only the code it cuts used, says so, and
// leaves those that other code, in the file or in other files, still needs.

#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

// The tests follow the imports of m.py while dead_one and dead_two are cut, first as a dry run,
// then one function at a time. Each imported name stands for one case: lru_cache is used by
// dead_one alone, reduce and os by dead_two alone, partial by live, and wraps by dead_two but also
// by other.py. Both tests start from the tree that make_tree writes, and id_of takes from the find
// report the id that fix --ids needs.
const char* const MOD =
    "from functools import lru_cache, partial, reduce, wraps\n"
    "import os\n"
    "\n"
    "\n"
    "def dead_one():\n"
    "    return lru_cache(None)\n"
    "\n"
    "\n"
    "def dead_two():\n"
    "    return reduce(max, [1]), os.sep, wraps\n"
    "\n"
    "\n"
    "def live():\n"
    "    return partial(print)\n"
    "\n"
    "\n"
    "live()\n";

void make_tree(testing::TempTree& tree) {
    tree.file("m.py", MOD).file("other.py", "from m import wraps\nprint(wraps)\n");
}

// The id of the finding named `name` in a JSON report.
std::string id_of(const std::string& json, const std::string& name) {
    const std::size_t at = json.find("\"name\": \"" + name + "\"");
    // Searching backwards from the name relies on a finding's id being written before its name.
    // For a missing name, at is npos and rfind would return the last id of the report, so at has
    // to be tested too.
    const std::size_t id = json.rfind("\"id\": \"", at);
    if (at == std::string::npos || id == std::string::npos) return "";
    // The key text up to the opening quote of the value is 7 characters long, and the id is 32.
    return json.substr(id + 7, 32);
}

TEST(FixOrphanedImports, DryRunShowsThemAndWritesNothing) {
    testing::TempTree tree;
    make_tree(tree);
    ProcessResult run = run_vestigo({"fix", "--dry-run", tree.root().string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Imports follow the definitions, in the order m.py imports them, and do not count towards the
    // 2 definitions.
    EXPECT_EQ(run.out,
              "Would remove function 'dead_one' in m.py\n"
              "Would remove function 'dead_two' in m.py\n"
              "Would remove import 'lru_cache' in m.py\n"
              "Would remove import 'reduce' in m.py\n"
              "Would remove import 'os' in m.py\n"
              "\nWould remove 2 definition(s) across 1 file(s).\n"
              "(dry-run: no files were written)\n");
    EXPECT_EQ(testing::read_text(tree.path("m.py")), MOD);

    ProcessResult json = run_vestigo({"fix", "--dry-run", "--format", "json", tree.root().string()});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_NE(json.out.find("  \"removed_imports\": [\n"
                            "    {\n"
                            "      \"name\": \"lru_cache\",\n"
                            "      \"path\": \"m.py\"\n"
                            "    },\n"),
              std::string::npos)
        << json.out;
}

TEST(FixOrphanedImports, WithIdsOnlyThoseOfTheSelectedRemovals) {
    testing::TempTree tree;
    make_tree(tree);
    ProcessResult found = run_vestigo({"find", "--format", "json", tree.root().string()});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    const std::string id = id_of(found.out, "dead_one");
    ASSERT_EQ(id.size(), 32u) << found.out;

    ProcessResult one = run_vestigo({"fix", "--yes", "--ids", id, tree.root().string()});
    ASSERT_EQ(one.exit_code, 0) << one.err;
    // The blank line right after lru_cache shows that no other import was removed.
    EXPECT_EQ(one.out.find("Removed function 'dead_one' in m.py\nRemoved import 'lru_cache' in m.py\n\n"), 0u)
        << one.out;
    const std::string after_one = testing::read_text(tree.path("m.py"));
    // reduce and os are still there because dead_two, not selected, uses them.
    EXPECT_EQ(after_one.rfind("from functools import partial, reduce, wraps\nimport os\n\n\ndef dead_two():", 0), 0u)
        << after_one;

    // Without --ids this run works on what the first one left, so dead_two now goes and takes
    // reduce and the whole os line with it.
    ProcessResult rest = run_vestigo({"fix", "--yes", tree.root().string()});
    ASSERT_EQ(rest.exit_code, 0) << rest.err;
    // wraps is imported from m by other.py, so it stays although m no longer uses it.
    EXPECT_EQ(testing::read_text(tree.path("m.py")),
              "from functools import partial, wraps\n\n\ndef live():\n    return partial(print)\n\n\nlive()\n");
}

}  // namespace
}  // namespace vestigo
