/*
 * Pins the rule catalogue against the tables it is assembled from. One test fixes the full order
 * of codes, two compare catalogue entries with the framework and convention tables, and the rest
 * fix table sizes, sample words and one description's ending. Shared texts are compared by address
 * as well as by lookup, so a second copy with the same wording fails.
 */
#include "analysis/rule_catalogue.h"

#include "analysis/conventions.h"
#include "analysis/template_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vestigo {
namespace {

TEST(RuleCatalogue, CodesInFixedOrder) {
    std::vector<std::string> codes;
    for (const RuleInfo& rule : rule_catalog()) {
        EXPECT_EQ(rule.code.size(), 5u) << rule.code;
        EXPECT_FALSE(rule.name.empty()) << rule.code;
        EXPECT_EQ(rule.description.back(), '.') << rule.code;
        codes.emplace_back(rule.code);
    }
    // The order is not alphabetical: the DC codes stand between EP014 and EP020. A new rule must
    // be added here at the exact place where the catalogue lists it.
    const std::vector<std::string> expected{"EP001", "EP002", "EP003", "EP004", "EP005",
                                            "EP006", "EP007", "EP010", "EP011", "EP012",
                                            "EP013", "EP014", "DC001", "DC002", "DC003", "DC004", "EP020", "EP021",
                                            "EP022", "EP023", "EP024", "EP025", "EP026", "EP027",
                                            "EP028", "EP029", "EP030", "EP031", "EP032", "EP033",
                                            "EP034", "EP035", "EP036"};
    EXPECT_EQ(codes, expected);
}

TEST(RuleCatalogue, FrameworkEntriesShareTheTableTexts) {
    // The rule engine reads the tables and the catalogue prints the entries: one text each.
    const auto catalog = rule_catalog();
    for (const FrameworkRule& table : framework_rules()) {
        SCOPED_TRACE(std::string(table.info.code));
        auto it = std::find_if(catalog.begin(), catalog.end(),
                               [&](const RuleInfo& r) { return r.code == table.info.code; });
        ASSERT_NE(it, catalog.end());
        // Comparing `data()` checks that both views start at the same storage; equal text held
        // elsewhere would not pass.
        EXPECT_EQ(it->name.data(), table.info.name.data());
        EXPECT_EQ(it->description.data(), table.info.description.data());
        EXPECT_EQ(framework_rule(table.info.code), &table);
    }
    // The lookup covers framework rules alone, so codes that the catalogue does list, EP001 and
    // DC001, give null. It is also case-sensitive, as `ep004` shows.
    EXPECT_EQ(framework_rule("EP001"), nullptr);
    EXPECT_EQ(framework_rule("DC001"), nullptr);
    EXPECT_EQ(framework_rule("ep004"), nullptr);
}

TEST(RuleCatalogue, ConventionEntriesShareTheTableTexts) {
    const auto catalog = rule_catalog();
    // The conventions in table order, then the test data rule, then the template names rule, must
    // form the tail of the catalogue.
    std::vector<const RuleInfo*> expected;
    for (const Convention& convention : conventions()) expected.push_back(&convention.info);
    expected.push_back(&test_data_rule());
    expected.push_back(&template_names_rule());
    ASSERT_GE(catalog.size(), expected.size());
    // The size check above has to stop the test first, because this unsigned subtraction would
    // wrap if the catalogue were the shorter one.
    const std::size_t first = catalog.size() - expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(std::string(expected[i]->code));
        EXPECT_EQ(catalog[first + i].code, expected[i]->code);
        EXPECT_EQ(catalog[first + i].name.data(), expected[i]->name.data());
        EXPECT_EQ(catalog[first + i].description.data(), expected[i]->description.data());
        // A name of exactly 24 characters still passes; 25 fails.
        EXPECT_FALSE(expected[i]->name.size() > 24) << "the rules listing aligns names to 24 columns";
    }
}

TEST(RuleCatalogue, FrameworkTablesHoldTheirWords) {
    struct Case {
        const char* code;
        std::size_t names, decorators, name_suffixes, decorator_suffixes, path_globs;
        const char* sample;  // one word that must be in the table
    };
    // The numbers are exact sizes in the order of the fields above, so adding or removing a word
    // in a table means changing its row here.
    const Case cases[] = {
        {"EP004", 0, 38, 0, 1, 0, "warmup_trigger"},
        {"EP005", 6, 0, 0, 0, 5, "depends_on"},
        {"EP006", 6, 9, 0, 2, 0, "__pydantic_init_subclass__"},
        {"EP007", 23, 7, 0, 0, 0, "__abstract__"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const FrameworkRule* rule = framework_rule(c.code);
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule->names.size(), c.names);
        EXPECT_EQ(rule->decorators.size(), c.decorators);
        EXPECT_EQ(rule->name_suffixes.size(), c.name_suffixes);
        EXPECT_EQ(rule->decorator_suffixes.size(), c.decorator_suffixes);
        EXPECT_EQ(rule->path_globs.size(), c.path_globs);
        bool found = false;
        // The sample may sit in any of these three lists; the two suffix lists are not searched,
        // so a suffix cannot serve as a sample.
        for (auto list : {rule->names, rule->decorators, rule->path_globs}) {
            found = found || std::find(list.begin(), list.end(), c.sample) != list.end();
        }
        EXPECT_TRUE(found);
    }
    // EP004 has a single decorator suffix, so index 0 is its whole list; for EP005 it is the first
    // of five globs, whose position is therefore fixed too.
    EXPECT_EQ(framework_rule("EP004")->decorator_suffixes[0], "_trigger");
    EXPECT_EQ(framework_rule("EP005")->path_globs[0], "**/versions/*.py");
}

TEST(RuleCatalogue, Ep004EndsWithHorizontalEllipsis) {
    const std::string_view text = framework_rule("EP004")->info.description;
    // The three bytes are the UTF-8 form of U+2026, so three plain dots in the description would
    // fail.
    EXPECT_TRUE(text.ends_with("`*_trigger`, \xE2\x80\xA6).")) << text;
}

}  // namespace
}  // namespace vestigo
