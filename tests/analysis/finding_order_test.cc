#include "analysis/finding_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace vestigo {
namespace {

// The order the report promises, by the plainest means: a stable sort of every finding.
std::vector<Finding> reference_order(std::vector<Finding> findings) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.path.str() != b.path.str()) return a.path.str() < b.path.str();
        if (a.range.start.line != b.range.start.line) return a.range.start.line < b.range.start.line;
        return a.name < b.name;
    });
    return findings;
}

// Each finding's name and qualname tell it apart, so ties are checked too.
std::vector<std::string> labels(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings) out.push_back(f.path.str() + ":" + std::to_string(f.range.start.line) + " " + f.name + " #" + f.qualname);
    return out;
}

struct Entry {
    const char* path;
    std::uint32_t line;
    const char* name;
};

std::vector<Finding> make(const std::vector<Entry>& entries, bool share_paths) {
    std::vector<Finding> out;
    SharedText last;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Finding f;
        // As the analysis makes them, a file's findings share one path text; findings
        // made elsewhere may each carry their own copy.
        if (!share_paths || last.str() != entries[i].path) last = SharedText(std::string(entries[i].path));
        f.path = share_paths ? last : SharedText(std::string(entries[i].path));
        f.range.start.line = entries[i].line;
        f.name = entries[i].name;
        f.qualname = std::to_string(i);
        out.push_back(std::move(f));
    }
    return out;
}

TEST(FindingOrder, MatchesAStableSortOfEveryFinding) {
    const std::vector<std::vector<Entry>> cases = {
        {},
        {{"a.py", 3, "x"}},
        // Already in order: files, lines, then names on one line.
        {{"a.py", 1, "f"}, {"a.py", 2, "a"}, {"a.py", 2, "b"}, {"b.py", 1, "g"}},
        // Discovery order: a folder's files before a sibling file whose name extends it.
        {{"pkg/mod.py", 4, "h"}, {"pkg/mod.py", 9, "i"}, {"pkg.py", 2, "j"}, {"pkg-extra.py", 1, "k"}},
        // Two names bound on one line in target order, not name order; and equal keys.
        {{"m.py", 5, "zeta"}, {"m.py", 5, "alpha"}, {"m.py", 5, "alpha"}, {"m.py", 1, "first"}},
        // A file whose findings come in two separate runs.
        {{"b.py", 7, "late"}, {"a.py", 1, "x"}, {"b.py", 2, "early"}, {"b.py", 7, "late"}},
        // Byte order, not locale order: upper case before lower case, "/" after "-" and ".".
        {{"b/x.py", 1, "n"}, {"B.py", 1, "n"}, {"a/b.py", 1, "n"}, {"a-b.py", 1, "n"}, {"a.b.py", 1, "n"}},
    };
    for (const bool share : {true, false}) {
        for (const auto& entries : cases) {
            std::vector<Finding> findings = make(entries, share);
            const std::vector<Finding> expected = reference_order(findings);
            sort_findings(findings);
            EXPECT_EQ(labels(findings), labels(expected)) << "cases of " << entries.size() << (share ? ", shared" : "");
        }
    }
}

TEST(FindingOrder, MatchesAStableSortOnShuffledRuns) {
    // Files in a random order, each file's findings mostly in line order with some ties
    // and swaps, as many times over as it takes to meet the rare shapes.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<Entry> entries;
        static const char* const paths[] = {"a.py", "a/b.py", "a/b/c.py", "a-b.py", "a.b.py", "ab.py", "b.py", "Z.py"};
        static const char* const names[] = {"f", "g", "h"};
        const int files = 1 + static_cast<int>(random() % 8);
        std::vector<int> chosen(8);
        std::iota(chosen.begin(), chosen.end(), 0);
        std::shuffle(chosen.begin(), chosen.end(), random);
        for (int f = 0; f < files; ++f) {
            const int count = 1 + static_cast<int>(random() % 5);
            for (int k = 0; k < count; ++k) {
                entries.push_back(Entry{paths[chosen[f]], static_cast<std::uint32_t>(1 + random() % 4), names[random() % 3]});
            }
        }
        // Now and then a file comes back later in the list.
        if (random() % 4 == 0) entries.push_back(entries.front());
        std::vector<Finding> findings = make(entries, round % 2 == 0);
        const std::vector<Finding> expected = reference_order(findings);
        sort_findings(findings);
        ASSERT_EQ(labels(findings), labels(expected)) << "round " << round;
    }
}

}  // namespace
}  // namespace vestigo
