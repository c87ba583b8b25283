/*
 * Checks which definitions count as entry points, and under which rule code, without analysing any
 * source. Tables of cases pair a hand-built definition with Settings, and check() passes each to
 * entry_point_code() and compares the code it returns. Texts that definitions only view are stored
 * in a pool that lasts for the whole program, so cases can be copied freely. The last tests leave
 * the tables and call code_is_ignored() and is_entry_module() directly.
 */
#include "analysis/entry_rules.h"

#include "match/path_glob.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace vestigo {
namespace {

// A definition with the module and file it is judged in.
struct Located {
    Definition definition;
    std::string module;
    std::string rel_path;
    // Made afresh from this object's own members on each call, so a copied case views its own
    // module and path and not those of the object it was copied from.
    DefinitionView view() const { return DefinitionView(definition, module, rel_path); }
};

// Definitions view their texts, and cases are copied around: the texts are kept here for
// the whole program.
std::string_view keep(std::string text) {
    // A deque leaves existing elements where they are when it grows at the end, so views handed
    // out earlier stay valid. A vector would move its strings, and short ones, whose characters
    // can lie inside the string object, would leave dangling views.
    static std::deque<std::string> kept;
    return kept.emplace_back(std::move(text));
}

// Builds a definition in module "app.core" whatever rel_path says, so cases with different paths
// differ in the path alone. Decorators are given as bare names, without "@" or arguments.
Located make_definition(std::string name, DefinitionKind kind, std::vector<std::string> decorators = {},
                        std::string rel_path = "app/core.py") {
    Located d;
    d.module = "app.core";
    // Passes a copy, since `name` is needed again for the qualified name below.
    d.definition.name = keep(name);
    d.definition.kind = kind;
    d.definition.decorators = std::move(decorators);
    d.rel_path = std::move(rel_path);
    // The joined text is a temporary, so it has to go into the pool before the definition can view
    // it. For "helper" it reads "app.core.helper".
    d.definition.qualname = keep(d.module + "." + name);
    return d;
}

// Rows are brace-initialised in field order; "{}" in the third place means default settings.
struct Case {
    const char* label;
    Located definition;
    Settings settings;
    const char* expected;  // "" for no entry point
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An empty optional becomes "", so one comparison covers both outcomes: "EP002" for a test
        // function and "" for a plain helper.
        const auto code = entry_point_code(c.definition.view(), c.settings);
        EXPECT_EQ(code.value_or(""), c.expected);
    }
}

constexpr auto F = DefinitionKind::Function;
constexpr auto C = DefinitionKind::Class;
constexpr auto M = DefinitionKind::Method;
constexpr auto V = DefinitionKind::Variable;

// The rows mark the edges of two rules. EP001 needs two leading and two trailing underscores that
// do not overlap, so "____" qualifies and "__" does not. EP002 takes the prefix "test_" for
// functions, methods and variables alike, but "Test" for classes only, and both prefixes are
// case-sensitive.
TEST(EntryPointCode, BuiltInNameRules) {
    check({
        {"dunder method", make_definition("__init__", M), {}, "EP001"},
        {"dunder variable", make_definition("__version__", V), {}, "EP001"},
        {"four underscores", make_definition("____", F), {}, "EP001"},
        {"private double underscore", make_definition("__x", F), {}, ""},
        {"two underscores", make_definition("__", V), {}, ""},
        {"trailing only", make_definition("x__", F), {}, ""},
        {"test function", make_definition("test_parse", F), {}, "EP002"},
        {"test method", make_definition("test_parse", M), {}, "EP002"},
        {"bare test_", make_definition("test_", V), {}, "EP002"},
        {"pytest hook", make_definition("pytest_configure", F), {}, "EP002"},
        {"test class", make_definition("TestParser", C), {}, "EP002"},
        {"Test alone", make_definition("Test", C), {}, "EP002"},
        {"Test function", make_definition("TestParser", F), {}, ""},
        {"tests_ prefix", make_definition("tests_util", F), {}, ""},
        {"testing", make_definition("testing", F), {}, ""},
        {"upper-case TEST_", make_definition("TEST_x", F), {}, ""},
        {"plain name", make_definition("helper", F), {}, ""},
    });
}

// What test runners call by name besides the tests: unittest's and pytest's setup and
// teardown hooks, unittest's load_tests and runTest, and pytest fixtures, which tests
// request by parameter name.
TEST(EntryPointCode, TestRunnerHooks) {
    // Hooks and fixtures share EP002 with the tests themselves, so ignoring that one code must
    // switch off all of them.
    Settings no_tests;
    no_tests.ignore = {"EP002"};
    // Hook names match whole and with exact case: "setUp" is accepted, while "setup",
    // "setUpHelper" and "set_up" are not. The same holds for fixture decorators, where "fixtures"
    // is not "fixture".
    check({
        {"setUp", make_definition("setUp", M), {}, "EP002"},
        {"tearDownClass", make_definition("tearDownClass", M), {}, "EP002"},
        {"asyncSetUp", make_definition("asyncSetUp", M), {}, "EP002"},
        {"setUpModule", make_definition("setUpModule", F), {}, "EP002"},
        {"Django's setUpTestData", make_definition("setUpTestData", M), {}, "EP002"},
        {"tearDownModule", make_definition("tearDownModule", F), {}, "EP002"},
        {"load_tests", make_definition("load_tests", F), {}, "EP002"},
        {"runTest", make_definition("runTest", M), {}, "EP002"},
        {"setup_method", make_definition("setup_method", M), {}, "EP002"},
        {"teardown_function", make_definition("teardown_function", F), {}, "EP002"},
        {"fixture", make_definition("db", F, {"fixture"}), {}, "EP002"},
        {"old fixture", make_definition("db", F, {"yield_fixture"}), {}, "EP002"},
        {"hooks off with EP002", make_definition("setUp", M), no_tests, ""},
        {"fixture off with EP002", make_definition("db", F, {"fixture"}), no_tests, ""},
        {"other case", make_definition("setup", M), {}, ""},
        {"prefix only", make_definition("setUpHelper", M), {}, ""},
        {"snake unittest", make_definition("set_up", M), {}, ""},
        {"fixture-like decorator", make_definition("db", F, {"fixtures"}), {}, ""},
    });
}

TEST(EntryPointCode, FrameworkTables) {
    Settings db_only;
    db_only.alembic_paths = {"db/**"};
    // An empty list means "use the built-in locations", so "versions/m.py" is still accepted as
    // EP005.
    Settings own_tables;
    own_tables.alembic_paths = {};
    // One matching decorator is enough wherever it stands in the list. Suffix rules look at the
    // end of the name, so "some_new_trigger" and even a bare "_trigger" match but "trigger_x" does
    // not. The "copy" row is a variable, which shows that the SQLAlchemy names are not limited to
    // methods.
    check({
        {"azure route", make_definition("index", F, {"route"}), {}, "EP004"},
        {"azure trigger suffix", make_definition("tick", F, {"some_new_trigger"}), {}, "EP004"},
        {"decorator exactly _trigger", make_definition("tick", F, {"_trigger"}), {}, "EP004"},
        {"alembic in versions", make_definition("upgrade", F, {}, "migrations/versions/0001_init.py"), {}, "EP005"},
        {"alembic variable", make_definition("revision", V, {}, "alembic/versions/x.py"), {}, "EP005"},
        {"alembic name elsewhere", make_definition("upgrade", F, {}, "app/db.py"), {}, ""},
        {"configured path", make_definition("upgrade", F, {}, "x/db/m.py"), db_only, "EP005"},
        {"configured path replaces table", make_definition("upgrade", F, {}, "versions/m.py"), db_only, ""},
        {"empty configured list uses table", make_definition("upgrade", F, {}, "versions/m.py"), own_tables, "EP005"},
        {"pydantic name", make_definition("model_post_init", M), {}, "EP006"},
        {"pydantic decorator", make_definition("check", M, {"field_validator"}), {}, "EP006"},
        {"pydantic suffix", make_definition("check", M, {"some_validator"}), {}, "EP006"},
        {"sqlalchemy name", make_definition("process_bind_param", M), {}, "EP007"},
        {"sqlalchemy copy, any kind", make_definition("copy", V), {}, "EP007"},
        {"sqlalchemy decorator", make_definition("on_connect", F, {"listens_for"}), {}, "EP007"},
        {"sqlalchemy declared_attr", make_definition("table", M, {"declared_attr"}), {}, "EP007"},
        {"decorator elsewhere in list", make_definition("f", F, {"cache", "route"}), {}, "EP004"},
        {"no suffix match inside", make_definition("f", F, {"trigger_x"}), {}, ""},
    });
}

TEST(EntryPointCode, ConfiguredNamesDecoratorsAndRules) {
    Settings names;
    names.entry_names = {"handle_*", "main"};
    Settings decorators;
    decorators.entry_decorators = {"task", "hook_*"};
    Settings rules;
    // X100 matches by name within certain paths and X200 by decorator in any file. X300 has
    // neither names nor decorators and must accept nothing; otherwise, having no paths to limit
    // it, it would claim the "register" in core/a.py that is expected to match no rule.
    rules.entry_rules = {
        EntryRule{"X100", std::nullopt, {"register"}, {}, {"plugins/*.py"}},
        EntryRule{"X200", std::nullopt, {}, {"plugin"}, {}},
        EntryRule{"X300", std::nullopt, {}, {}, {}},
    };
    // Copied after the rules are filled in, so it carries the same three. Ignoring EP012 turns off
    // user rules as a group, although matches are reported under their own codes such as X100.
    Settings rules_ignored = rules;
    rules_ignored.ignore = {"EP012"};
    check({
        {"entry name pattern", make_definition("handle_event", F), names, "EP010"},
        {"entry name exact", make_definition("main", F), names, "EP010"},
        {"entry name is case-sensitive", make_definition("Handle_event", F), names, ""},
        {"entry decorator", make_definition("send", F, {"task"}), decorators, "EP011"},
        {"entry decorator pattern", make_definition("send", F, {"hook_pre"}), decorators, "EP011"},
        {"entry decorator absent", make_definition("send", F, {"tasks"}), decorators, ""},
        {"user rule in path", make_definition("register", F, {}, "plugins/a.py"), rules, "X100"},
        {"user rule, star crosses /", make_definition("register", F, {}, "plugins/sub/a.py"), rules, "X100"},
        {"user rule, anywhere form", make_definition("register", F, {}, "lib/plugins/a.py"), rules, "X100"},
        {"user rule outside path", make_definition("register", F, {}, "core/a.py"), rules, ""},
        {"user rule by decorator, no paths", make_definition("p", F, {"plugin"}, "core/a.py"), rules, "X200"},
        {"user rules off", make_definition("register", F, {}, "plugins/a.py"), rules_ignored, ""},
    });
}

TEST(EntryPointCode, IgnoreSwitchesRulesOffCaseInsensitively) {
    // Leaves all other settings at their defaults, so a changed result comes from the ignore list.
    auto ignoring = [](std::vector<std::string> codes) {
        Settings s;
        s.ignore = std::move(codes);
        return s;
    };
    // Rules are tried in order and the first one that is switched on and matches gives the code.
    // "__tablename__" fits both EP001 and EP007, so ignoring EP001 uncovers the later rule instead
    // of leaving no entry point.
    check({
        {"ep004 lower case", make_definition("index", F, {"route"}), ignoring({"ep004"}), ""},
        {"Ep001 mixed case", make_definition("__init__", M), ignoring({"Ep001"}), ""},
        {"padded code is no code", make_definition("__init__", M), ignoring({" EP001"}), "EP001"},
        {"short code is no code", make_definition("__init__", M), ignoring({"EP1"}), "EP001"},
        // With the first rule off, a later rule may still accept.
        {"falls through to EP007", make_definition("__tablename__", V), ignoring({"EP001"}), "EP007"},
    });
}

TEST(CodeIsIgnored, WholeFiveByteCodesWithAsciiFolding) {
    Settings s;
    // Only "dc003" is a full code here. "DC3" must not be read as DC003, and "EP0011" must not
    // count for EP001 just because it begins with it.
    s.ignore = {"dc003", "DC3", "EP0011", "ep01"};
    EXPECT_TRUE(code_is_ignored(s, "DC003"));
    EXPECT_FALSE(code_is_ignored(s, "DC001"));
    EXPECT_FALSE(code_is_ignored(s, "EP001"));
    // "ep01" is in the list and equal but for case, yet the answer is false because a code of four
    // bytes is not a code.
    EXPECT_FALSE(code_is_ignored(s, "EP01"));
}

// The quick test on a pattern's literal tail must never change the answer of the path
// matchers: checked against them on patterns with every kind of special character.
TEST(EntryModules, AgreeWithThePathMatchers) {
    // Besides ordinary globs, the list has an unclosed bracket, an unclosed brace, backslashes and
    // an empty pattern, where a shortcut on the literal tail could most easily part from the full
    // matcher.
    const std::vector<std::string> patterns = {
        "**/cli.py", "**/__main__.py", "cli.py", "tools/*.py", "run_?.py", "run_[ab].py", "{cli,main}.py",
        "bin\\cli.py", "*cli.py", "pkg/**", "**/versions/*.py", "[cli.py", "x{a,b.py", "",
        "**\\cli.py", "a/**/cli.py", "**/**/cli.py", "*/cli.py", "cli.py*", "a/**"};
    // Includes near misses such as "mycli.py" and "cli.pyc", and file names that spell out the
    // malformed patterns, so those have something they could match literally.
    const std::vector<std::string> paths = {
        "cli.py", "pkg/cli.py", "pkg/client.py", "__main__.py", "a/b/__main__.py", "tools/x.py", "tools/a/x.py",
        "run_a.py", "run_c.py", "main.py", "bin/cli.py", "bin\\cli.py", "mycli.py", "pkg/x.py", "db/versions/1.py",
        "[cli.py", "x{a,b.py", "a/[cli.py", "a/cli.py", "a/b/c/cli.py", "cli.pyc"};
    for (const std::string& pattern : patterns) {
        Settings settings;
        // One pattern at a time, so a disagreement can be pinned on it and another pattern cannot
        // hide it by matching.
        settings.entry_modules = {pattern};
        for (const std::string& path : paths) {
            SCOPED_TRACE(pattern + " on " + path);
            // The expected value comes from the full matcher and not from a written answer, so
            // this checks agreement only; the fixed expectations follow below.
            EXPECT_EQ(is_entry_module(path, settings), path_matches_globs(path, {pattern}));
        }
    }
    Settings defaults;
    EXPECT_TRUE(is_entry_module("pkg/cli.py", defaults));
    EXPECT_TRUE(is_entry_module("pkg/__main__.py", defaults));
    EXPECT_FALSE(is_entry_module("pkg/client.py", defaults));
    // Here an empty list does mean no entry modules at all, unlike alembic_paths, where an empty
    // list falls back to the built-in table.
    Settings none;
    none.entry_modules = {};
    EXPECT_FALSE(is_entry_module("cli.py", none));
}

}  // namespace
}  // namespace vestigo
