// `fix` on a copy of real code: a few hundred files of the local CPython standard library.
// Every rewritten file must still parse with CPython, no file outside the selection may
// change, and a second analysis must not report what was removed.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "base/file_system.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t FILE_COUNT = 300;

/// Copies up to FILE_COUNT .py files of some stdlib packages (test folders left out).
std::size_t copy_stdlib_sample(const fs::path& stdlib, const fs::path& into) {
    std::size_t copied = 0;
    for (const char* package : {"email", "json", "http", "logging", "xml", "concurrent", "urllib", "importlib",
                                "asyncio", "unittest", "multiprocessing", "collections", "tomllib", "wsgiref", "ctypes",
                                "sqlite3", "html", "dbm", "curses", "idlelib"}) {
        std::vector<fs::path> files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(stdlib / package, ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_directory() && (name == "test" || name == "tests" || name == "idle_test" || name == "__pycache__")) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file() && it->path().extension() == ".py") files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            if (copied == FILE_COUNT) return copied;
            const fs::path target = into / fs::relative(file, stdlib);
            fs::create_directories(target.parent_path());
            fs::copy_file(file, target);
            ++copied;
        }
    }
    return copied;
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const std::string& relative : testing::list_tree(root)) {
        Result<std::string> text = read_file(root / relative);
        files[relative] = text.ok() ? text.value() : "<unreadable>";
    }
    return files;
}

using FindingKey = std::tuple<std::string, std::string, std::string>;  // path, kind, qualname
FindingKey key_of(const json& finding) {
    return {finding["path"].get<std::string>(), finding["kind"].get<std::string>(),
            finding["qualname"].get<std::string>()};
}

TEST(FixStdlib, RewrittenFilesParseAndNothingElseChanges) {
    const ProcessResult where =
        run_process({"python3", "-c", "import sysconfig; print(sysconfig.get_paths()['stdlib'], end='')"});
    if (where.exit_code != 0 || where.out.empty()) GTEST_SKIP() << "no python3 to take the standard library from";
    testing::TempTree tree;
    ASSERT_GE(copy_stdlib_sample(where.out, tree.root()), 200u);
    const fs::path root = tree.root();
    const auto before = snapshot(root);

    const ProcessResult find = run_vestigo({"find", root.string(), "--format", "json"});
    ASSERT_EQ(find.exit_code, 0) << find.err;
    const json findings = json::parse(find.out)["findings"];
    ASSERT_GT(findings.size(), 20u);

    // Select every other finding, so that some files and some definitions stay out of it.
    std::string ids;
    std::set<std::string> selected_paths;
    std::map<FindingKey, int> key_count;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        ++key_count[key_of(findings[i])];
        if (i % 2) continue;
        ids += (ids.empty() ? "" : ",") + findings[i]["id"].get<std::string>();
        selected_paths.insert(findings[i]["path"].get<std::string>());
    }
    const ProcessResult fix = run_vestigo({"fix", root.string(), "--yes", "--format", "json", "--ids", ids});
    ASSERT_EQ(fix.exit_code, 0) << fix.err;
    const json summary = json::parse(fix.out);
    const json& removed = summary["removed"];
    ASSERT_FALSE(removed.empty());
    // The only findings left alone are names of an assignment that also binds a name
    // outside the selection, and those that a finding not selected uses; none of them
    // may have been removed.
    std::set<std::string> removed_names;
    for (const json& finding : removed) {
        removed_names.insert(finding["path"].get<std::string>() + ":" + finding["name"].get<std::string>());
    }
    const std::string shared = ": kept, its statement also assigns what stays";
    const std::string used = ": kept, used by ";
    for (const json& message : summary["skipped"]) {
        const std::string text = message.get<std::string>();
        std::size_t end = text.find(used);
        if (end == std::string::npos || !text.ends_with(", which stays")) {
            ASSERT_TRUE(text.size() > shared.size() && text.ends_with(shared)) << text;
            end = text.size() - shared.size();
        }
        EXPECT_FALSE(removed_names.count(text.substr(0, end))) << text;
    }

    const auto after = snapshot(root);
    ASSERT_EQ(before.size(), after.size()) << "files were added or removed";
    std::vector<std::string> changed;
    for (const auto& [path, text] : after) {
        if (before.at(path) == text) continue;
        changed.push_back(path);
        EXPECT_TRUE(selected_paths.count(path)) << path << " changed without a selected finding";
    }
    std::set<std::string> removed_paths;
    for (const json& finding : removed) removed_paths.insert(finding["path"].get<std::string>());
    EXPECT_EQ(std::set<std::string>(changed.begin(), changed.end()), removed_paths);
    EXPECT_EQ(summary["files_changed"].get<std::size_t>(), changed.size());

    std::vector<std::string> parse = {"python3", "-c",
                                      "import ast, sys\n"
                                      "for path in sys.argv[1:]:\n"
                                      "    with open(path, 'rb') as f:\n"
                                      "        ast.parse(f.read(), path)\n"};
    for (const std::string& path : changed) parse.push_back((root / path).string());
    const ProcessResult parsed = run_process(parse);
    EXPECT_EQ(parsed.exit_code, 0) << parsed.err;

    // A definition whose path, kind and qualified name occur once was removed for good;
    // names defined twice in one file (alternatives under if/try) may rightly come back.
    const ProcessResult again = run_vestigo({"find", root.string(), "--format", "json"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    std::set<FindingKey> still_reported;
    // Kept in a variable: a range-for over a member of a temporary would outlive the temporary.
    const json again_report = json::parse(again.out);
    for (const json& finding : again_report["findings"]) still_reported.insert(key_of(finding));
    for (const json& finding : removed) {
        const FindingKey key = key_of(finding);
        if (key_count[key] == 1) {
            EXPECT_FALSE(still_reported.count(key)) << std::get<0>(key) << " " << std::get<2>(key) << " is back";
        }
    }
}

}  // namespace
}  // namespace vestigo
