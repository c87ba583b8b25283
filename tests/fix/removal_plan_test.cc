/*
 * Checks the two steps that choose which findings to cut, using bare offsets and no source text.
 * `plan_removals` orders findings and drops those contained in others, while
 * `keep_shared_statements` turns away findings whose statement also stores into something that
 * stays. Both are compared through `names`, so order matters in each expected string.
 */
#include <gtest/gtest.h>

#include "fix/removal_edits.h"

namespace vestigo {
namespace {

// `statement_targets` is the number of places the statement stores into, 1 for a plain assignment
// or definition. The path stays empty, so the path in expected messages comes from the argument.
Finding finding(std::string name, std::uint32_t start, std::uint32_t end, std::uint16_t statement_targets = 1) {
    Finding f;
    f.name = std::move(name);
    f.span_start = start;
    f.span_end = end;
    f.statement_targets = statement_targets;
    return f;
}

std::string names(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) out += (out.empty() ? "" : ",") + f.name;
    return out;
}

TEST(PlanRemovals, DropsContainedFindingsAndCutsFromTheEnd) {
    struct Case {
        std::string label;
        std::vector<Finding> findings;
        std::string expected;
    };
    // Cutting from the highest start down keeps the offsets of earlier findings valid. Spans are
    // half-open, so 0 to 10 and 10 to 20 only touch and both are cut. Containment reaches through
    // levels: `C` covers `D`, `m` and `z`, though `z` lies outside `D`.
    const Case cases[] = {
        {"order is by start, last first", {finding("a", 0, 5), finding("c", 20, 30), finding("b", 10, 15)}, "c,b,a"},
        {"methods go with their class",
         {finding("method", 12, 30), finding("Cls", 0, 40), finding("other", 41, 50)},
         "other,Cls"},
        {"same start: the longer statement is the outer one", {finding("inner", 0, 10), finding("outer", 0, 20)}, "outer"},
        {"one statement binding two names is cut once", {finding("a", 0, 9), finding("b", 0, 9)}, "a"},
        {"adjacent statements are not contained", {finding("a", 0, 10), finding("b", 10, 20)}, "b,a"},
        {"nested twice", {finding("C", 0, 100), finding("D", 10, 50), finding("m", 20, 30), finding("z", 60, 70)}, "C"},
        {"empty", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(names(plan_removals(c.findings)), c.expected);
    }
}

TEST(KeepSharedStatements, CutsAStatementOnlyWithEveryPlaceItStoresInto) {
    struct Case {
        std::string label;
        std::vector<Finding> findings;
        std::string expected;
        std::vector<std::string> messages;
    };
    // Distinct names with the same span are counted and compared with `statement_targets`. Two
    // findings named `a` give one name for two places, so both are kept, each with its own
    // message. Findings that pass keep the order they came in.
    const Case cases[] = {
        {"a statement of its own", {finding("a", 0, 5)}, "a", {}},
        {"all names of a chained assignment", {finding("a", 0, 9, 2), finding("b", 0, 9, 2)}, "a,b", {}},
        {"one of two names", {finding("b", 0, 9, 2), finding("c", 10, 15)}, "c", {"m.py:b: kept, its statement also assigns what stays"}},
        {"the same name twice does not stand for two places",
         {finding("a", 0, 9, 2), finding("a", 0, 9, 2)},
         "",
         {"m.py:a: kept, its statement also assigns what stays", "m.py:a: kept, its statement also assigns what stays"}},
        {"names of another statement do not count", {finding("a", 0, 9, 2), finding("b", 20, 29, 2)}, "",
         {"m.py:a: kept, its statement also assigns what stays", "m.py:b: kept, its statement also assigns what stays"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> messages;
        EXPECT_EQ(names(keep_shared_statements(c.findings, "m.py", messages)), c.expected);
        EXPECT_EQ(messages, c.messages);
    }
}

// The count of places stops at 65,535, so a statement with that many dead names may still
// store into one more place: it is never cut.
TEST(KeepSharedStatements, NeverCutsAStatementWithTooManyPlacesToCount) {
    std::vector<Finding> findings;
    // The names are all different, so the count of names equals the stored 65,535. Repeated names
    // would be turned away for being too few, and the limit itself would go untested.
    for (int i = 0; i < 0xFFFF; ++i) findings.push_back(finding("v" + std::to_string(i), 0, 9, 0xFFFF));
    std::vector<std::string> messages;
    EXPECT_TRUE(keep_shared_statements(findings, "m.py", messages).empty());
    EXPECT_EQ(messages.size(), findings.size());
}

}  // namespace
}  // namespace vestigo
