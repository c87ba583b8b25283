#include "analysis/finding_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>

namespace vestigo {
namespace {

bool same_path(const Finding& a, const Finding& b) {
    // A file's findings share one path text, so most comparisons end at the address.
    return &a.path.str() == &b.path.str() || a.path.str() == b.path.str();
}

bool before_in_file(const Finding& a, const Finding& b) {
    if (a.range.start.line != b.range.start.line) return a.range.start.line < b.range.start.line;
    return a.name < b.name;
}

bool before(const Finding& a, const Finding& b) {
    if (!same_path(a, b)) return a.path.str() < b.path.str();
    return before_in_file(a, b);
}

// The findings in `order`, each moved once.
void rearrange(std::vector<Finding>& findings, const std::vector<std::uint32_t>& order) {
    std::vector<Finding> sorted;
    sorted.reserve(findings.size());
    for (const std::uint32_t i : order) sorted.push_back(std::move(findings[i]));
    findings = std::move(sorted);
}

void sort_each_finding(std::vector<Finding>& findings) {
    // Positions are sorted, then each finding moved once: sorting the findings themselves
    // moved every one of them a dozen times on a run of thousands.
    std::vector<std::uint32_t> order(findings.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return before(findings[a], findings[b]); });
    rearrange(findings, order);
}

}  // namespace

void sort_findings(std::vector<Finding>& findings) {
    // Findings come file by file in discovery order, and within a file nearly always in
    // line order. Discovery order is not byte order, though ("a/b.py" comes before
    // "a.py" there), so the files are put in order as wholes: a sort of the files, not of
    // the thousands of findings, with every path compared a few times instead of dozens.
    struct FileRun {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    std::vector<FileRun> runs;
    for (std::uint32_t i = 0; i < findings.size();) {
        std::uint32_t end = i + 1;
        bool in_order = true;
        for (; end < findings.size() && same_path(findings[end - 1], findings[end]); ++end) {
            in_order = in_order && !before_in_file(findings[end], findings[end - 1]);
        }
        if (!in_order) {
            std::stable_sort(findings.begin() + i, findings.begin() + end, before_in_file);
        }
        runs.push_back(FileRun{i, end});
        i = end;
    }
    const auto run_before = [&](const FileRun& a, const FileRun& b) {
        return findings[a.begin].path.str() < findings[b.begin].path.str();
    };
    if (std::is_sorted(runs.begin(), runs.end(), run_before)) return;
    std::stable_sort(runs.begin(), runs.end(), run_before);
    // A file whose findings came in more than one run would need its runs merged line by
    // line; that never happens in a run's own output, so the general sort handles it.
    for (std::size_t r = 1; r < runs.size(); ++r) {
        if (same_path(findings[runs[r - 1].begin], findings[runs[r].begin])) return sort_each_finding(findings);
    }
    std::vector<std::uint32_t> order;
    order.reserve(findings.size());
    for (const FileRun& run : runs) {
        for (std::uint32_t i = run.begin; i < run.end; ++i) order.push_back(i);
    }
    rearrange(findings, order);
}

}  // namespace vestigo
