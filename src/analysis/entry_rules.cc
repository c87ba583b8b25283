#include "analysis/entry_rules.h"

#include "analysis/symbol_table.h"
#include "match/path_glob.h"
#include "match/wildcard.h"

namespace vestigo {
namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

template <class Patterns>
bool any_pattern_matches(const Patterns& patterns, std::string_view text) {
    for (const auto& pattern : patterns) {
        if (pattern == text || wildcard_match(pattern, text)) return true;
    }
    return false;
}

// Decorators in the outer loop, patterns in the inner one.
bool any_decorator_matches(const DefinitionView& definition, const std::vector<std::string>& patterns) {
    for (const std::string& decorator : definition.decorators) {
        if (any_pattern_matches(patterns, decorator)) return true;
    }
    return false;
}

bool is_dunder(std::string_view name) {
    return name.size() >= 4 && name.starts_with("__") && name.ends_with("__");
}

// The hooks a test runner calls by name around the tests it finds: unittest's fixture
// methods and module functions, its load_tests protocol and default test method, Django's
// per-class test data, and pytest's xunit-style setup and teardown functions. Nothing in
// a project calls them, so without this every test case's setUp was reported, and fix
// deleted it.
bool is_runner_hook(std::string_view name) {
    // Nearly every definition is tested here: the first letter rules out most names
    // before any comparison.
    if (name.size() < 5 || name.size() > 17) return false;
    switch (name[0]) {
        case 's':
            return name == "setUp" || name == "setUpClass" || name == "setUpModule" || name == "setUpTestData" ||
                   name == "setup_module" || name == "setup_function" || name == "setup_class" ||
                   name == "setup_method";
        case 't':
            return name == "tearDown" || name == "tearDownClass" || name == "tearDownModule" ||
                   name == "teardown_module" || name == "teardown_function" || name == "teardown_class" ||
                   name == "teardown_method";
        case 'a': return name == "asyncSetUp" || name == "asyncTearDown";
        case 'l': return name == "load_tests";
        case 'r': return name == "runTest";
        default: return false;
    }
}

// pytest calls a fixture for every test that names it as a parameter, which need not be
// a use of the name in code (`def test_x(db):` with `db` unused, autouse fixtures).
bool is_fixture(const DefinitionView& definition) {
    for (const std::string& decorator : definition.decorators) {
        if (decorator == "fixture" || decorator == "yield_fixture") return true;
    }
    return false;
}

bool is_test_name(const DefinitionView& definition) {
    const std::string_view name = definition.name;
    if (name.starts_with("test_") || name.starts_with("pytest_")) return true;
    if (name.starts_with("Test") && definition.kind == DefinitionKind::Class) return true;
    return is_runner_hook(name) || is_fixture(definition);
}

bool framework_code_matches(std::string_view code, const DefinitionView& definition,
                            const std::vector<std::string>* configured_paths) {
    const FrameworkRule* table = framework_rule(code);
    return table != nullptr && framework_rule_matches(*table, definition, configured_paths);
}

bool table_words_match(const FrameworkRule& table, const DefinitionView& definition) {
    const std::string_view name = definition.name;
    for (std::string_view entry : table.names) {
        if (name == entry) return true;
    }
    for (std::string_view suffix : table.name_suffixes) {
        if (name.ends_with(suffix)) return true;
    }
    for (const std::string& decorator : definition.decorators) {
        for (std::string_view entry : table.decorators) {
            if (decorator == entry) return true;
        }
        for (std::string_view suffix : table.decorator_suffixes) {
            if (std::string_view(decorator).ends_with(suffix)) return true;
        }
    }
    return false;
}

std::optional<std::string> user_rule_code(const DefinitionView& definition, const Settings& settings) {
    for (const EntryRule& rule : settings.entry_rules) {
        // Names and decorators first: the path test is the costly one.
        if (!any_pattern_matches(rule.names, definition.name) && !any_decorator_matches(definition, rule.decorators)) {
            continue;
        }
        if (rule.paths.empty() || path_matches_globs(definition.rel_path, rule.paths)) return rule.code;
    }
    return std::nullopt;
}

// Whether `name` is one of the framework tables' names or ends with one of their name
// suffixes, switched on or not: the one part of the built-in tables that can accept a
// definition without decorators.
bool framework_word_name(std::string_view name) {
    // Nearly every definition of a run is tested here, and comparing its name with each of
    // the tables' thirty-odd names in turn cost more than all the other entry-point tests
    // of a plain definition together: they are looked up in a table of their own instead.
    static const SymbolTable names = [] {
        SymbolTable table;
        for (const FrameworkRule& rule : framework_rules()) {
            for (std::string_view entry : rule.names) table.intern(entry);
        }
        return table;
    }();
    if (names.find(name)) return true;
    for (const FrameworkRule& table : framework_rules()) {
        for (std::string_view suffix : table.name_suffixes) {
            if (name.ends_with(suffix)) return true;
        }
    }
    return false;
}

// False when no rule can accept the definition whatever the `ignore` setting says: most
// definitions bear a plain name and no decorator, and are answered here without the tests
// of each rule in turn.
bool may_be_entry_point(const DefinitionView& definition, const Settings& settings) {
    if (!definition.decorators.empty() || !settings.entry_names.empty() || !settings.entry_rules.empty()) {
        return true;
    }
    const std::string_view name = definition.name;
    if (name.starts_with("__") || name.starts_with("test_") || name.starts_with("pytest_") ||
        name.starts_with("Test") || is_runner_hook(name)) {
        return true;
    }
    return framework_word_name(name);
}

// Whether `path` ends with `tail`, with every backslash read as "/" on both sides, as the
// path matchers read them.
bool ends_with_slashed(std::string_view path, std::string_view tail) {
    if (tail.size() > path.size()) return false;
    const auto slashed = [](char c) { return c == '\\' ? '/' : c; };
    const std::size_t at = path.size() - tail.size();
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (slashed(path[at + i]) != slashed(tail[i])) return false;
    }
    return true;
}

}  // namespace

bool code_is_ignored(const Settings& settings, std::string_view code) {
    for (const std::string& entry : settings.ignore) {
        if (entry.size() == 5 && equal_folded(entry, code)) return true;
    }
    return false;
}

bool framework_rule_matches(const FrameworkRule& table, const DefinitionView& definition,
                            const std::vector<std::string>* configured_paths) {
    // The path gate is tested last: it is the only costly test, and the answer is the same
    // in either order.
    if (!table_words_match(table, definition)) return false;
    if (configured_paths != nullptr && !configured_paths->empty()) {
        return path_matches_globs(definition.rel_path, *configured_paths);
    }
    if (!table.path_globs.empty()) {
        const std::vector<std::string> globs(table.path_globs.begin(), table.path_globs.end());
        return path_matches_globs(definition.rel_path, globs);
    }
    return true;
}

bool is_entry_module(std::string_view rel_path, const Settings& settings) {
    // Every file of a run is tested here. Whatever a pattern's text before its last special
    // character, a path it matches, as a glob or as a wildcard, ends with the literal text
    // after that character, less a first "/" that a `**/` matching no folder takes with
    // it; that test answers nearly every file without the matchers.
    for (const std::string& pattern : settings.entry_modules) {
        const std::size_t special = pattern.find_last_of("*?[]{}");
        std::string_view tail =
            special == std::string::npos ? std::string_view(pattern) : std::string_view(pattern).substr(special + 1);
        if (special != std::string::npos && !tail.empty() && (tail[0] == '/' || tail[0] == '\\')) {
            tail.remove_prefix(1);
        }
        if (ends_with_slashed(rel_path, tail) && path_matches_globs(rel_path, {pattern})) return true;
    }
    return false;
}

std::optional<std::string> entry_point_code(const DefinitionView& definition, const Settings& settings) {
    if (!may_be_entry_point(definition, settings)) return std::nullopt;
    auto enabled = [&](std::string_view code) { return !code_is_ignored(settings, code); };
    if (enabled("EP001") && is_dunder(definition.name)) return "EP001";
    if (enabled("EP002") && is_test_name(definition)) return "EP002";
    if (enabled("EP004") && framework_code_matches("EP004", definition, nullptr)) return "EP004";
    if (enabled("EP005") && framework_code_matches("EP005", definition, &settings.alembic_paths)) {
        return "EP005";
    }
    if (enabled("EP006") && framework_code_matches("EP006", definition, nullptr)) return "EP006";
    if (enabled("EP007") && framework_code_matches("EP007", definition, nullptr)) return "EP007";
    if (enabled("EP010") && any_pattern_matches(settings.entry_names, definition.name)) return "EP010";
    if (enabled("EP011") && any_decorator_matches(definition, settings.entry_decorators)) return "EP011";
    if (enabled("EP012")) return user_rule_code(definition, settings);
    return std::nullopt;
}

}  // namespace vestigo
