/*
 * Builds small project trees on disk and checks which library folders the finder picks for a
 * project and what label it shows for them. A configured path list is tried against a virtual
 * environment that is also present, so the tests fix which of the two wins.
 */
#include "analysis/python_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

// The temporary root is stripped so that expected paths can be literals; folder order is kept,
// since the tests compare it.
std::vector<std::string> relative(const PythonLibrary& library, const TempTree& tree) {
    std::vector<std::string> out;
    for (const auto& folder : library.folders) out.push_back(std::filesystem::relative(folder, tree.root()).string());
    return out;
}

TEST(PythonLibrary, VirtualEnvironmentGivesItsPackagesAndItsInterpretersLibrary) {
    TempTree tree;
    // Two interpreter libraries sit beside `home`, so only the version can choose: 3.12.4 is cut
    // to 3.12, which selects python3.12 and passes over python3.11.
    tree.dir("python/bin")
        .dir("python/lib/python3.11")
        .dir("python/lib/python3.12")
        .dir("proj/.venv/lib/python3.12/site-packages")
        .file("proj/.venv/pyvenv.cfg",
              "home = " + tree.path("python/bin").string() + "\ninclude-system-site-packages = false\nversion = 3.12.4\n");
    const PythonLibrary library = find_python_library(tree.path("proj"), Settings{});
    EXPECT_EQ(relative(library, tree),
              (std::vector<std::string>{"python/lib/python3.12", "proj/.venv/lib/python3.12/site-packages"}));
    EXPECT_EQ(library.shown, ".venv (Python 3.12)");
}

TEST(PythonLibrary, SettingDecidesAloneAndAnEmptyListReadsNothing) {
    TempTree tree;
    tree.dir("lib").dir("proj/.venv/lib/python3.12/site-packages").file("proj/.venv/pyvenv.cfg", "version = 3.12.4\n");
    Settings settings;
    // Relative entries start from the project folder: `../lib` seen from `proj` is `lib` at the
    // root.
    settings.python_paths = std::vector<std::string>{"../lib"};
    PythonLibrary library = find_python_library(tree.path("proj"), settings);
    EXPECT_EQ(relative(library, tree), (std::vector<std::string>{"lib"}));
    EXPECT_EQ(library.shown, "../lib");
    // An empty list still counts as set, so the environment is not used as a fallback.
    settings.python_paths = std::vector<std::string>{};
    library = find_python_library(tree.path("proj"), settings);
    EXPECT_TRUE(library.folders.empty());
    EXPECT_EQ(library.shown, "");
}

TEST(PythonLibrary, VersionFromFolderName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"python3.12", "3.12"}, {"python3.9", "3.9"}, {"python3", ""}, {"python3.", ""}, {"python3.12t", ""},
        {"pypy3.10", ""}};
    for (const auto& [name, version] : cases) EXPECT_EQ(python_version_of(name), version) << name;
}

}  // namespace
}  // namespace vestigo
