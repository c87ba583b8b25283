/*
 * Checks how the `python_paths` list of a vestigo.toml becomes folders. Each case writes its text
 * to proj/vestigo.toml, loads it, resolves the entries against proj and turns the result back into
 * one string, so success, absence and the exact error are compared in the same way.
 */
#include "config/python_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

// What load_settings makes of a vestigo.toml in the folder: "ok [folders]" or the error.
std::string outcome(TempTree& tree, const std::string& toml) {
    // The same file is written again for every case, so one tree serves the whole table.
    tree.file("proj/vestigo.toml", toml);
    const Result<Settings> settings = load_settings(tree.path("proj"), std::nullopt);
    if (!settings.ok()) return "error: " + settings.error().render();
    // An unset list and an empty one both give no folders; only this word tells them apart.
    std::string out = settings.value().python_paths ? "ok [" : "absent [";
    for (const auto& folder : python_path_folders(settings.value(), tree.path("proj"))) {
        // Relative to the tree's root, not to proj, so that the sibling folder shows as plain
        // `lib`.
        out += std::filesystem::relative(folder, tree.root()).string() + ";";
    }
    return out + "]";
}

TEST(PythonPaths, EntriesAreCheckedAndReadAgainstTheFolder) {
    TempTree tree;
    tree.dir("proj/.venv/lib").dir("lib").file("proj/notes.txt", "x").file("proj/app.py", "");
    const std::string lib = tree.path("lib").string();
    struct Case {
        const char* name;
        std::string toml;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"absent", "", "absent []"},
        {"empty list: none", "python_paths = []\n", "ok []"},
        {"relative and absolute", "python_paths = [\".venv/lib\", \"" + lib + "\"]\n", "ok [proj/.venv/lib;lib;]"},
        {"missing entry", "python_paths = [\".venv/lib\", \"nowhere\"]\n",
         "error: python_paths: `nowhere` does not exist"},
        {"a file, not a folder", "python_paths = [\"notes.txt\"]\n", "error: python_paths: `notes.txt` is not a folder"},
        {"not a list of strings", "python_paths = \"lib\"\n",
         "error: " + tree.path("proj/vestigo.toml").string() +
             ": invalid setting at line 1, column 16, in `python_paths = \"lib\"`: invalid type for `python_paths`: found string \"lib\", expected an array of strings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(tree, c.toml), c.expected);
    }
}

}  // namespace
}  // namespace vestigo
