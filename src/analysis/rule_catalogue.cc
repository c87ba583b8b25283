/*
 * Holds the rule texts and the framework word tables as compile-time constants, and hands them out
 * as views. The word arrays come first; each framework entry points into them with spans, and the
 * fixed catalogue then copies its EP004 to EP007 texts from those entries, so a framework rule's
 * wording is written once. Callers get the full list, which is assembled on first request from the
 * fixed entries and those kept in other tables, or the framework tables, whole or by code. Because
 * the later tables refer to the earlier ones, their order of definition matters.
 */
#include "analysis/rule_catalogue.h"

#include <array>
#include <vector>

#include "analysis/conventions.h"
#include "analysis/template_names.h"

namespace vestigo {
namespace {

using namespace std::string_view_literals;

// EP004: Azure Functions Python v2. A decorator name is the last attribute of the decorator
// expression, so "route" covers `@app.route(...)` and `@bp.route(...)` alike.
constexpr std::array AZURE_DECORATORS{
    "route"sv,
    "function_name"sv,
    "http_type"sv,
    "timer_trigger"sv,
    "schedule"sv,
    "queue_trigger"sv,
    "queue_output"sv,
    "blob_trigger"sv,
    "blob_input"sv,
    "blob_output"sv,
    "table_input"sv,
    "table_output"sv,
    "service_bus_queue_trigger"sv,
    "service_bus_topic_trigger"sv,
    "service_bus_queue_output"sv,
    "service_bus_topic_output"sv,
    "event_hub_trigger"sv,
    "event_hub_output"sv,
    "event_grid_trigger"sv,
    "event_grid_output"sv,
    "cosmos_db_trigger"sv,
    "cosmos_db_input"sv,
    "cosmos_db_output"sv,
    "sql_trigger"sv,
    "sql_input"sv,
    "sql_output"sv,
    "mysql_trigger"sv,
    "mysql_input"sv,
    "mysql_output"sv,
    "orchestration_trigger"sv,
    "activity_trigger"sv,
    "entity_trigger"sv,
    "durable_client"sv,
    "orchestration_client"sv,
    "generic_trigger"sv,
    "generic_input_binding"sv,
    "generic_output_binding"sv,
    "warmup_trigger"sv,
};
// Reaches trigger decorators that the list above does not spell out. The underscore is part of the
// suffix, so a bare "trigger" does not end with it, and names such as "route" or "blob_input"
// still depend on their exact entries.
constexpr std::array AZURE_DECORATOR_SUFFIXES{"_trigger"sv};

// EP005: Alembic. The path globs are also the default of the `alembic_paths` setting.
constexpr std::array ALEMBIC_NAMES{
    "upgrade"sv, "downgrade"sv, "revision"sv, "down_revision"sv, "branch_labels"sv, "depends_on"sv,
};
// "upgrade" and "revision" are ordinary words that any module might use, so this rule carries path
// globs as well as names. It is the only framework entry that does.
constexpr std::array ALEMBIC_PATH_GLOBS{
    "**/versions/*.py"sv,
    "**/versions/**/*.py"sv,
    "**/alembic/**/*.py"sv,
    "**/migrations/versions/*.py"sv,
    "**/migrations/**/*.py"sv,
};

// EP006: Pydantic v1 and v2.
constexpr std::array PYDANTIC_NAMES{
    "model_post_init"sv,
    "__get_pydantic_core_schema__"sv,
    "__get_pydantic_json_schema__"sv,
    "__get_validators__"sv,
    "__modify_schema__"sv,
    "__pydantic_init_subclass__"sv,
};
constexpr std::array PYDANTIC_DECORATORS{
    "field_validator"sv, "model_validator"sv, "field_serializer"sv,
    "model_serializer"sv, "computed_field"sv, "validate_call"sv,
    "validator"sv,       "root_validator"sv,  "validate_arguments"sv,
};
// "field_validator" and "root_validator" end in one of these as well as being listed, but
// "validator", "computed_field", "validate_call" and "validate_arguments" do not, so dropping them
// from the exact list would lose them.
constexpr std::array PYDANTIC_DECORATOR_SUFFIXES{"_validator"sv, "_serializer"sv};

// EP007: SQLAlchemy type hooks, ORM hooks and declarative attributes.
constexpr std::array SQLALCHEMY_NAMES{
    "process_bind_param"sv,
    "process_result_value"sv,
    "process_literal_param"sv,
    "load_dialect_impl"sv,
    "compare_values"sv,
    "coerce_compared_value"sv,
    "bind_expression"sv,
    "column_expression"sv,
    "bind_processor"sv,
    "result_processor"sv,
    "literal_processor"sv,
    "get_col_spec"sv,
    "get_dbapi_type"sv,
    "as_generic"sv,
    "copy"sv,
    "dialect_impl"sv,
    "python_type"sv,
    "comparator_factory"sv,
    "adapt"sv,
    "__mapper_args__"sv,
    "__table_args__"sv,
    "__tablename__"sv,
    "__abstract__"sv,
};
// There is no suffix list for this framework, so a new decorator has to be added here by its exact
// last name: `@event.listens_for(...)` is found as "listens_for".
constexpr std::array SQLALCHEMY_DECORATORS{
    "validates"sv,       "reconstructor"sv, "declared_attr"sv, "hybrid_property"sv,
    "hybrid_method"sv,   "compiles"sv,      "listens_for"sv,
};

// The five lists of an entry are filled by position: names, decorators, name suffixes, decorator
// suffixes, path globs. All have the same span type, so two swapped lists still compile and merely
// apply words to the wrong test; keep the `{}` placeholders. The spans own nothing and rely on the
// arrays above having static storage.
constexpr std::array<FrameworkRule, 4> FRAMEWORK_RULES{{
    {
        {"EP004", "azure-functions-v2",
         "Azure Functions Python v2 host entry points (`@app.route`, `@app.timer_trigger`, "
         "`@app.activity_trigger`, `@bp.*`, any `*_trigger`, \u2026)."},
        {},
        AZURE_DECORATORS,
        {},
        AZURE_DECORATOR_SUFFIXES,
        {},
    },
    {
        {"EP005", "alembic-migrations",
         "Alembic revision hooks: `upgrade`/`downgrade` and metadata under migration paths."},
        ALEMBIC_NAMES,
        {},
        {},
        {},
        ALEMBIC_PATH_GLOBS,
    },
    {
        {"EP006", "pydantic-hooks",
         "Pydantic v1/v2 hooks: validators, serializers, computed fields, schema methods."},
        PYDANTIC_NAMES,
        PYDANTIC_DECORATORS,
        {},
        PYDANTIC_DECORATOR_SUFFIXES,
        {},
    },
    {
        {"EP007", "sqlalchemy-hooks",
         "SQLAlchemy TypeDecorator/TypeEngine hooks, ORM `@validates` / hybrids, `@compiles`, events."},
        SQLALCHEMY_NAMES,
        SQLALCHEMY_DECORATORS,
        {},
        {},
        {},
    },
}};

// The framework texts are taken by index, so reordering the table above also reorders them here.
// The size is explicit: an entry too many fails to compile, but one too few leaves a blank rule
// with an empty code at the end. Adding or removing a rule means changing the 16 too.
constexpr std::array<RuleInfo, 16> CATALOG{{
    {"EP001", "dunder-names", "Dunder names like `__init__` / `__str__` are protocol hooks."},
    {"EP002", "test-discovery", "Pytest/unittest discovery names: `test_*`, `Test*`, `pytest_*`."},
    {"EP003", "dunder-all-exports", "Names listed in module `__all__` are part of the public API."},
    FRAMEWORK_RULES[0].info,
    FRAMEWORK_RULES[1].info,
    FRAMEWORK_RULES[2].info,
    FRAMEWORK_RULES[3].info,
    {"EP010", "user-entry-names", "Names / globs listed in config `entry_names`."},
    {"EP011", "user-entry-decorators", "Decorator attribute names listed in config `entry_decorators`."},
    {"EP012", "user-entry-rules", "Custom path-scoped name rules from `[[tool.vestigo.entry_rules]]`."},
    {"EP013", "registering-decorators",
     "Decorators that may register what they decorate (`@router.get`, `@admin.register`, a decorator of the "
     "tree that stores its argument)."},
    {"EP014", "outside-base-classes",
     "Public methods and nested classes that a base class from outside the tree may call: named in its module "
     "(`get_queryset`, `visit_` + name), or any, when the base cannot be read."},
    {"DC001", "unused-function", "Function is never referenced in the analysis root."},
    {"DC002", "unused-class", "Class is never referenced in the analysis root."},
    {"DC003", "unused-method", "Method is never referenced in the analysis root."},
    {"DC004", "unused-variable", "Module-level variable is never referenced in the analysis root."},
}};

}  // namespace

// The list is built once, on the first call, and the language makes concurrent first callers wait
// for it. Later calls only wrap the same vector in a span.
std::span<const RuleInfo> rule_catalog() {
    // The framework conventions and the test-data rule follow the fixed entries; their
    // texts live in their own table, which the rule engine reads too.
    static const std::vector<RuleInfo> catalog = [] {
        std::vector<RuleInfo> all(CATALOG.begin(), CATALOG.end());
        // Only the `info` part is copied, and that is three string views, so the characters stay
        // where the convention table keeps them.
        for (const Convention& convention : conventions()) all.push_back(convention.info);
        all.push_back(test_data_rule());
        all.push_back(template_names_rule());
        return all;
    }();
    // The span points into the static vector, which is const and so never reallocates under a
    // caller still holding an earlier result.
    return catalog;
}

std::span<const FrameworkRule> framework_rules() { return FRAMEWORK_RULES; }

// A linear scan on the exact code, which is enough for four entries. "EP005" yields the second
// one; "EP001" is in the catalogue but has no framework table, so it yields nullptr, and callers
// must test for that. The pointer refers to the constant table itself and must not be freed.
const FrameworkRule* framework_rule(std::string_view code) {
    for (const FrameworkRule& rule : FRAMEWORK_RULES) {
        if (rule.info.code == code) return &rule;
    }
    return nullptr;
}

}  // namespace vestigo
