#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "fix/removal_edits.h"

namespace vestigo {

std::vector<Finding> plan_removals(const std::vector<Finding>& findings) {
    std::vector<const Finding*> order;
    order.reserve(findings.size());
    for (const Finding& finding : findings) order.push_back(&finding);
    // Outer statement first when two start together, so the inner one is seen as contained.
    std::stable_sort(order.begin(), order.end(), [](const Finding* a, const Finding* b) {
        if (a->span_start != b->span_start) return a->span_start < b->span_start;
        return a->span_end > b->span_end;
    });

    // Every accepted finding starts at or before the current one, so the current one lies
    // inside an accepted finding exactly when the furthest accepted end reaches past its end.
    std::vector<Finding> accepted;
    bool any_accepted = false;
    std::uint32_t furthest_end = 0;
    for (const Finding* finding : order) {
        if (any_accepted && finding->span_end <= furthest_end) continue;
        accepted.push_back(*finding);
        any_accepted = true;
        furthest_end = std::max(furthest_end, finding->span_end);
    }
    // Cut from the end of the text so that every cut leaves earlier offsets valid.
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const Finding& a, const Finding& b) { return a.span_start > b.span_start; });
    return accepted;
}

std::vector<Finding> keep_shared_statements(const std::vector<Finding>& findings, std::string_view path,
                                            std::vector<std::string>& messages) {
    using Span = std::pair<std::uint32_t, std::uint32_t>;
    std::map<Span, std::set<std::string_view>> names_by_span;
    for (const Finding& finding : findings) {
        if (finding.statement_targets > 1) names_by_span[{finding.span_start, finding.span_end}].insert(finding.name);
    }
    std::vector<Finding> kept;
    kept.reserve(findings.size());
    for (const Finding& finding : findings) {
        if (finding.statement_targets > 1 &&
            (finding.statement_targets == UNCOUNTED_TARGETS ||
             names_by_span[{finding.span_start, finding.span_end}].size() < finding.statement_targets)) {
            messages.push_back(std::string(path) + ":" + finding.name + ": kept, its statement also assigns what stays");
            continue;
        }
        kept.push_back(finding);
    }
    return kept;
}

}  // namespace vestigo
