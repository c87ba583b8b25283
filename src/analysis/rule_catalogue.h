#pragma once
// The fixed list of rule codes the tool knows, and the built-in framework tables that four
// of the entry-point rules consult. Everything here is constant data in static storage:
// the views stay valid for the life of the process and nothing configures them (the
// `ignore` setting switches rules off by code but never removes them from the list).

#include <span>
#include <string_view>

namespace vestigo {

/// One catalogue entry. `code` is always five characters ("EP001", "DC004"); `name` is
/// lower-case words joined by "-"; `description` is one sentence (backticks are literal).
struct RuleInfo {
    std::string_view code;
    std::string_view name;
    std::string_view description;
};

/// An entry-point rule backed by a built-in table of framework words. An empty list means
/// that no test of that sort is made.
struct FrameworkRule {
    RuleInfo info;
    std::span<const std::string_view> names;
    std::span<const std::string_view> decorators;
    std::span<const std::string_view> name_suffixes;
    std::span<const std::string_view> decorator_suffixes;
    std::span<const std::string_view> path_globs;
};

/// The catalogue entries in their fixed order: EP001..EP007, EP010..EP014, DC001..DC004,
/// then the framework conventions (EP020 upwards), the test-data rule and the
/// template-names rule. The EP004..EP007
/// entries are the `info` parts of the framework tables below, the conventions' entries
/// those of the convention table.
std::span<const RuleInfo> rule_catalog();

/// The four framework tables in catalogue order: EP004 (Azure Functions), EP005 (Alembic),
/// EP006 (Pydantic), EP007 (SQLAlchemy).
std::span<const FrameworkRule> framework_rules();

/// The framework table for `code` ("EP004".."EP007"), or nullptr for any other code.
const FrameworkRule* framework_rule(std::string_view code);

}  // namespace vestigo
