#include "analysis/liveness.h"

#include <gtest/gtest.h>

#include <deque>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vestigo {
namespace {

constexpr auto F = DefinitionKind::Function;
constexpr auto C = DefinitionKind::Class;
constexpr auto M = DefinitionKind::Method;
constexpr auto V = DefinitionKind::Variable;

struct Def {
    std::string name;
    DefinitionKind kind = F;
    std::string owner = "";  // enclosing class, for qualnames
    std::uint32_t line = 0;
    std::vector<std::string> decorators = {};
    std::uint32_t last_line = 0;  // the span reaches this line when it is after `line`
    std::vector<std::string> bases = {};
    bool kept = false;  // a keep or used comment stands on it
};
struct Ref {
    std::string name;
    std::string scope = "";  // qualname, empty at module level
};

// Builds a workspace from hand-written module facts and reports what is dead.
class Liveness : public ::testing::Test {
protected:
    // With `own_table`, the module's references are interned in a table of its own, as
    // when it is collected on a worker thread.
    void add(const std::string& module, const std::vector<Def>& defs, const std::vector<Ref>& refs,
             const std::vector<std::string>& exports = {}, bool own_table = false) {
        const std::string path = module + ".py";
        ModuleSummary summary;
        summary.module = module;
        summary.rel_path = path;
        for (const Def& d : defs) {
            Definition definition;
            definition.name = keep(d.name);
            definition.kind = d.kind;
            definition.qualname = keep(module + "." + (d.owner.empty() ? "" : d.owner + ".") + d.name);
            definition.decorators = d.decorators;
            definition.bases = d.bases;
            definition.kept = d.kept;
            definition.range = {{d.line, 0}, {d.line + 1, 0}};
            definition.span_start = d.line * 10;
            definition.span_end = std::max(d.line, d.last_line) * 10 + 5;
            definition.is_private = !d.name.empty() && d.name[0] == '_' &&
                                    !(d.name.size() >= 4 && d.name.starts_with("__") && d.name.ends_with("__"));
            summary.definitions.push_back(definition);
        }
        SymbolTable local;
        SymbolTable& symbols = own_table ? local : workspace.symbols();
        for (const Ref& r : refs) {
            Reference reference;
            reference.name = symbols.intern(r.name);
            reference.scope = r.scope.empty() ? NO_SYMBOL : symbols.intern(r.scope);
            summary.references.push_back(reference);
        }
        summary.exports = exports;
        target->add_module(std::move(summary), symbols);
    }

    // Definitions view their texts; these stay put for the whole test.
    std::string_view keep(std::string text) { return kept.emplace_back(std::move(text)); }
    std::deque<std::string> kept;

    std::vector<Finding> findings(const Settings& settings = {}, std::uint8_t min_confidence = 70) {
        const LiveSet live = compute_live_set(*target, settings);
        FindingEvaluator evaluator(live, tables, settings, min_confidence);
        return evaluate_definitions(*target, evaluator);
    }

    std::vector<std::string> dead(const Settings& settings = {}, std::uint8_t min_confidence = 70) {
        std::vector<std::string> names;
        for (const Finding& f : findings(settings, min_confidence)) names.push_back(f.qualname);
        return names;
    }

    // Runs `check` twice: on a workspace whose entry points are judged when liveness starts,
    // and on one that judges them with `settings` as modules are added.
    template <class Check>
    void in_both_workspaces(const Settings& settings, Check check) {
        Workspace judged_early(settings);
        for (Workspace* where : {&workspace, &judged_early}) {
            SCOPED_TRACE(where == &workspace ? "judged late" : "judged early");
            target = where;
            check();
        }
        target = &workspace;
    }

    Workspace workspace;
    Workspace* target = &workspace;  // where add() puts modules and findings() looks
    FileTables tables;
};

using Names = std::vector<std::string>;

TEST_F(Liveness, ReferencesCountOnlyFromLiveScopes) {
    add("m",
        {{"used"}, {"helper"}, {"orphan"}, {"orphan_callee"}, {"ping"}, {"pong"}},
        {
            {"used"},                      // module level: always counts
            {"helper", "m.used"},          // inside a live function
            {"orphan_callee", "m.orphan"}, // inside a dead function
            {"pong", "m.ping"},            // mutual recursion, nothing else
            {"ping", "m.pong"},
        });
    EXPECT_EQ(dead(), (Names{"m.orphan", "m.orphan_callee", "m.ping", "m.pong"}));
}

TEST_F(Liveness, KeptDefinitionIsAnEntryPoint) {
    in_both_workspaces(Settings{}, [&] {
        add("k",
            {{.name = "kept", .kept = true},
             {"kept_helper"},
             {.name = "Plugin", .kind = C, .line = 5, .last_line = 9},
             {.name = "hook", .kind = M, .owner = "Plugin", .line = 6, .last_line = 7, .kept = true},
             {"hook_helper", F, "", 10},
             {"plain", F, "", 11},
             {"plain_helper", F, "", 12}},
            {{"kept_helper", "k.kept"}, {"hook_helper", "k.Plugin.hook"}, {"plain_helper", "k.plain"}});
        EXPECT_EQ(dead(), (Names{"k.plain", "k.plain_helper"}));
    });
}

TEST_F(Liveness, NamesReachAcrossFilesAndKinds) {
    add("a", {{"Loader", C}, {"load", M, "Loader"}, {"save", M, "Loader"}, {"load"}}, {});
    add("b", {}, {{"load"}, {"Loader"}});
    // `load` at module level of b keeps every definition named load, the method too.
    EXPECT_EQ(dead(), (Names{"a.Loader.save"}));
}

TEST_F(Liveness, ModulesCollectedIntoTheirOwnTablesMeet) {
    add("a", {{"run"}, {"helper"}, {"unused"}}, {{"helper", "a.run"}}, {}, true);
    add("b", {{"main"}}, {{"zzz", "b.main"}, {"run"}}, {}, true);
    add("c", {}, {{"main"}, {"\xef\xac\x81x"}}, {}, true);
    add("d", {{"fix"}}, {}, {}, true);
    EXPECT_EQ(dead(), (Names{"a.unused"}));
}

TEST_F(Liveness, DefinitionsSharingAQualnameLiveTogether) {
    add("m", {{"f", F, "", 1}, {"f", F, "", 5}, {"g", F, "", 9}}, {{"g", "m.f"}, {"f"}});
    EXPECT_TRUE(dead().empty());
}

TEST_F(Liveness, LongChainsResolveInOneSweep) {
    // f0 is called at module level and each f(i) calls f(i+1): everything is alive, however
    // the references are ordered (here the deepest link comes first).
    constexpr int N = 20000;
    std::vector<Def> defs;
    std::vector<Ref> refs;
    for (int i = 0; i < N; ++i) defs.push_back({"f" + std::to_string(i)});
    for (int i = N - 1; i > 0; --i) refs.push_back({"f" + std::to_string(i), "m.f" + std::to_string(i - 1)});
    refs.push_back({"f0"});
    // Wide as well as deep: more names at module level, and in one live scope, than the
    // walk takes in one batch.
    defs.push_back({"hub"});
    refs.push_back({"hub"});
    for (int i = 0; i < N; ++i) {
        defs.push_back({"g" + std::to_string(i)});
        refs.push_back({"g" + std::to_string(i)});
        defs.push_back({"h" + std::to_string(i)});
        refs.push_back({"h" + std::to_string(i), "m.hub"});
    }
    defs.push_back({"tail"});
    add("m", defs, refs);
    EXPECT_EQ(dead(), (Names{"m.tail"}));
}

// Long lists of findings are built in slices on several threads, each slice with its own
// evaluator: the findings, their order and their file data must not depend on that.
TEST_F(Liveness, FindingsBuiltInSlicesEqualThoseBuiltInOne) {
    // Enough definitions for the dead ones to be picked in slices too; every third one is
    // alive, and one file's findings are all suppressed.
    for (int m = 0; m < 60; ++m) {
        std::vector<Def> defs;
        std::vector<Ref> refs;
        for (std::uint32_t i = 0; i < 600; ++i) {
            defs.push_back({"f" + std::to_string(m) + "_" + std::to_string(i), F, "", i});
            if (i % 3 == 0) refs.push_back({defs.back().name});
        }
        add("m" + std::to_string(m), defs, refs);
    }
    tables.content_hashes["m7.py"] = "hash of m7";
    tables.suppression_by_path["m30.py"] = CodeSet{true, {}};
    const Settings settings;
    const LiveSet live = compute_live_set(workspace, settings);
    FindingEvaluator one(live, tables, settings, 70);
    FindingEvaluator many(live, tables, settings, 70);
    const std::vector<Finding> expected = evaluate_definitions(workspace, one, 1);
    const std::vector<Finding> sliced = evaluate_definitions(workspace, many, 3);
    ASSERT_EQ(expected.size(), 59u * 400u);
    ASSERT_EQ(sliced.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sliced[i].id(), expected[i].id());
        EXPECT_EQ(sliced[i].path.str(), expected[i].path.str());
        EXPECT_EQ(sliced[i].content_hash.str(), expected[i].content_hash.str());
        EXPECT_EQ(sliced[i].range.start.line, expected[i].range.start.line);
    }
    EXPECT_EQ(sliced[7 * 400].content_hash.str(), "hash of m7");
    EXPECT_EQ(sliced[30 * 400].path.str(), "m31.py");
}

TEST_F(Liveness, AllExportsKeepNamesOfTheirOwnModuleOnly) {
    add("pkg", {{"main"}, {"Runner", C}, {"main", M, "Runner"}, {"other"}}, {}, {"main"});
    add("lib", {{"main"}}, {});
    EXPECT_EQ(dead(), (Names{"pkg.Runner", "pkg.other", "lib.main"}));
    for (const char* code : {"EP003", "ep003", "Ep003"}) {
        SCOPED_TRACE(code);
        Settings settings;
        settings.ignore = {code};
        EXPECT_EQ(dead(settings), (Names{"pkg.main", "pkg.Runner", "pkg.Runner.main", "pkg.other", "lib.main"}));
    }
}

// Two files can make the same module (a.py beside a/__init__.py): the exports of the one
// added last hold, even when it exports nothing.
TEST_F(Liveness, ExportsOfTheLastModuleWithANameHold) {
    add("pkg", {{"early"}, {"both"}}, {}, {"early", "both"});
    add("pkg", {{"late"}}, {}, {"late", "both"});
    add("lib", {{"gone"}}, {}, {"gone"});
    add("lib", {}, {});
    EXPECT_EQ(dead(), (Names{"pkg.early", "lib.gone"}));
}

// A scope's references may come from several files that make the same module: once the
// scope is alive, all of them count.
TEST_F(Liveness, AScopeUnlocksItsReferencesFromEveryFile) {
    add("m", {{"f"}, {"a"}}, {{"f"}, {"a", "m.f"}});
    add("m", {{"b"}}, {{"b", "m.f"}});
    add("n", {{"c"}}, {{"c", "m.g"}});
    EXPECT_EQ(dead(), (Names{"n.c"}));
}

TEST_F(Liveness, EntryPointsAreRootsAndKeepWhatTheyReference) {
    add("m", {{"test_it"}, {"fixture_data"}, {"__init__", M, "A"}, {"A", C}, {"plain"}},
        {{"fixture_data", "m.test_it"}, {"A", "m.A.__init__"}});
    EXPECT_EQ(dead(), (Names{"m.plain"}));
    Settings settings;
    settings.ignore = {"EP002"};
    EXPECT_EQ(dead(settings), (Names{"m.test_it", "m.fixture_data", "m.plain"}));
}

// A test runner finds a test case by its base class, whatever the class is called, so a
// test method (or any entry point but a dunder method) keeps alive the classes around it
// and what their bodies use. Checked with entry points judged as modules are added and
// judged when liveness starts.
TEST_F(Liveness, EntryPointsKeepTheirClassesAlive) {
    Settings settings;
    settings.entry_names = {"check*"};
    in_both_workspaces(settings, [&] {
        add("m",
            {{"Outer", C, "", 1, {}, 7},
             {"Checks", C, "Outer", 2, {}, 6},
             {"test_one", M, "Checks", 3, {}, 4},
             {"helper", M, "Checks", 5},
             {"after", M, "Outer", 7},
             {"needs_posix", F, "", 8},
             {"Plain", C, "", 10, {}, 11},
             {"__init__", M, "Plain", 11},
             {"Later", C, "", 12, {}, 13},
             {"check_it", M, "Later", 13}},
            {{"needs_posix", "m.Outer.Checks"}});  // `@needs_posix` on test_one
        EXPECT_EQ(dead(settings), (Names{"m.Checks.helper", "m.Outer.after", "m.Plain"}));
        Settings no_tests;
        no_tests.ignore = {"EP002"};
        EXPECT_EQ(dead(no_tests), (Names{"m.Outer", "m.Outer.Checks", "m.Checks.test_one", "m.Checks.helper",
                                         "m.Outer.after", "m.needs_posix", "m.Plain", "m.Later", "m.Later.check_it"}));
    });
}

// unittest runs every TestCase subclass, also one that only inherits its tests, so such
// classes are alive: by a base named like a test case, or by a base that is the name of a
// class already known as one, in any module and in any order of the modules.
TEST_F(Liveness, SubclassesOfTestCasesAreAlive) {
    Settings settings;
    in_both_workspaces(settings, [&] {
        add("a", {{"PosixTests", C, "", 1, {}, 0, {"Mixin", "PathTests"}},
                  {"WindowsTests", C, "", 2, {}, 0, {"PosixTests"}},
                  {"Mixin", C, "", 3},
                  {"Helper", C, "", 4, {}, 0, {"Mixin"}}},
            {});
        add("b", {{"PathTests", C, "", 1, {}, 0, {"TestCase"}},
                  {"AsyncTests", C, "", 2, {}, 0, {"IsolatedAsyncioTestCase"}},
                  {"ViewTests", C, "", 3, {}, 0, {"SimpleTestCase"}},
                  {"Other", C, "", 4, {}, 0, {"object"}},
                  {"Case", C, "", 5, {}, 0, {"TestCaseMixin"}}},
            {});
        EXPECT_EQ(dead(settings), (Names{"a.Mixin", "a.Helper", "b.Other", "b.Case"}));
        Settings no_tests;
        no_tests.ignore = {"ep002"};
        EXPECT_EQ(dead(no_tests).size(), 9u);
    });
}

// A console script calls `main` in cli.py, `python -m` runs __main__.py: by default every
// definition of such a file is an entry point, and what it uses stays alive. Checked with
// entry points judged as modules are added and when liveness starts.
TEST_F(Liveness, EntryModulesKeepTheirDefinitions) {
    Settings defaults;
    in_both_workspaces(defaults, [&] {
        add("client", {{"connect"}, {"unused"}}, {});
        add("cli", {{"main"}, {"Parser", C, "", 2, {}, 3}, {"run", M, "Parser", 3}}, {{"connect", "cli.main"}});
        add("__main__", {{"start"}}, {});
        EXPECT_EQ(dead(defaults), (Names{"client.unused"}));
        Settings none;
        none.entry_modules = {};
        EXPECT_EQ(dead(none), (Names{"client.connect", "client.unused", "cli.main", "cli.Parser", "cli.Parser.run",
                                     "__main__.start"}));
        Settings other;
        other.entry_modules = {"client.py"};
        EXPECT_EQ(dead(other), (Names{"cli.main", "cli.Parser", "cli.Parser.run", "__main__.start"}));
    });
}

TEST_F(Liveness, SpellingsWithTheSameNfkcFormAreOneName) {
    // "\xef\xac\x81" is the ligature "fi": Python reads ﬁx as fix.
    add("m", {{"\xef\xac\x81x"}, {"helper"}, {"unused"}}, {{"fix"}, {"helper", "m.fix"}});
    EXPECT_EQ(dead(), (Names{"m.unused"}));
}

TEST_F(Liveness, FiltersApplyInOrder) {
    add("m", {{"cache_key"}, {"_cache_key"}, {"Thing", C}, {"run", M, "Thing"}, {"LIMIT", V}}, {{"Thing"}});
    struct Case {
        const char* label;
        std::vector<std::string> ignore;
        std::vector<std::string> ignore_names;
        bool keep_public;
        std::uint8_t min_confidence;
        Names expected;
    };
    const Case cases[] = {
        {"defaults", {}, {}, false, 70, {"m.cache_key", "m._cache_key", "m.Thing.run", "m.LIMIT"}},
        {"methods ignored, lower case", {"dc003"}, {}, false, 70, {"m.cache_key", "m._cache_key", "m.LIMIT"}},
        {"short code ignores nothing", {"DC3"}, {}, false, 70, {"m.cache_key", "m._cache_key", "m.Thing.run", "m.LIMIT"}},
        {"variables and functions ignored", {"DC004", "Dc001"}, {}, false, 70, {"m.Thing.run"}},
        {"ignore_names", {}, {"*cache*", "LIM*"}, false, 70, {"m.Thing.run"}},
        {"keep_public", {}, {}, true, 70, {"m._cache_key"}},
        {"minimum 80", {}, {}, false, 80, {"m._cache_key"}},
        {"minimum 90", {}, {}, false, 90, {"m._cache_key"}},
        {"minimum 91", {}, {}, false, 91, {}},
        {"minimum 0", {}, {}, false, 0, {"m.cache_key", "m._cache_key", "m.Thing.run", "m.LIMIT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Settings settings;
        settings.ignore = c.ignore;
        settings.ignore_names = c.ignore_names;
        settings.keep_public = c.keep_public;
        EXPECT_EQ(dead(settings, c.min_confidence), c.expected);
    }
}

TEST_F(Liveness, SuppressionCommentsSilenceFindings) {
    add("m", {{"a", F, "", 0}, {"b", F, "", 2}, {"c", F, "", 4}}, {});
    add("n", {{"x", F, "", 0}, {"y", C, "", 1}}, {});
    tables.source_by_path["m.py"] =
        std::make_unique<const std::string>("def a(): pass\n\ndef b(): pass  # noqa\nx = 1\ndef c(): pass  # noqa: DC002\n");
    tables.suppression_by_path["n.py"] = CodeSet{false, {"DC002"}};
    EXPECT_EQ(dead(), (Names{"m.a", "m.c", "n.x"}));
    tables.suppression_by_path["n.py"] = CodeSet{true, {}};
    EXPECT_EQ(dead(), (Names{"m.a", "m.c"}));
}

TEST_F(Liveness, FindingCarriesTheDefinitionAndItsFileHash) {
    add("pkg", {{"_Hidden", C, "", 3}, {"step", M, "_Hidden", 4}}, {});
    tables.content_hashes["pkg.py"] = std::string(64, 'a');
    const std::vector<Finding> found = findings();
    ASSERT_EQ(found.size(), 2u);
    const Finding& cls = found[0];
    EXPECT_EQ(cls.kind, C);
    EXPECT_EQ(cls.name, "_Hidden");
    EXPECT_EQ(cls.qualname, "pkg._Hidden");
    EXPECT_EQ(cls.path, "pkg.py");
    EXPECT_EQ(cls.code, "DC002");
    EXPECT_EQ(cls.confidence, 90);
    EXPECT_EQ(cls.message(), "Class '_Hidden' is never referenced in the workspace");
    EXPECT_EQ(cls.range, (Range{{3, 0}, {4, 0}}));
    EXPECT_EQ(cls.span_start, 30u);
    EXPECT_EQ(cls.span_end, 35u);
    EXPECT_EQ(cls.content_hash, std::string(64, 'a'));
    EXPECT_TRUE(cls.fixable);
    EXPECT_EQ(cls.id(), finding_id("pkg.py", C, "pkg._Hidden", 30, 35));
    const Finding& method = found[1];
    EXPECT_EQ(method.code, "DC003");
    EXPECT_EQ(method.confidence, 70);
    EXPECT_EQ(method.message(), "Method 'step' is never referenced in the workspace");
}

// The reduction of a module's references: distinct (scope key, name key) pairs grouped by
// scope, module-level ones last, two spellings of one name (NFKC) counted once. Checked
// against a plain stable grouping over a mix of repeats, scopes and spellings.
TEST(DistinctUses, DistinctKeyPairsGroupedByScope) {
    SymbolTable symbols;
    const std::vector<std::pair<std::string, std::string>> written = {
        {"m.f", "x"}, {"", "y"},   {"m.C", "x"},    {"m.f", "x"}, {"", "\xef\xac\x81le"},
        {"", "file"}, {"m.C", "y"}, {"m.f", "z"},   {"", "y"},    {"m.C", "\xef\xac\x81le"},
    };
    ModuleSummary summary;
    std::vector<std::pair<Symbol, Symbol>> expected;
    for (const auto& [scope, name] : written) {
        Reference reference;
        reference.name = symbols.intern(name);
        reference.scope = scope.empty() ? NO_SYMBOL : symbols.intern(scope);
        summary.references.push_back(reference);
        expected.emplace_back(scope.empty() ? NO_SYMBOL : symbols.key(reference.scope), symbols.key(reference.name));
    }
    // Grouped by scope (module level last), each name at its first mention in its group.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<Symbol, Symbol>> first_mentions;
    for (const auto& use : expected) {
        if (std::find(first_mentions.begin(), first_mentions.end(), use) == first_mentions.end()) first_mentions.push_back(use);
    }
    ASSERT_EQ(first_mentions.size(), 7u);  // the ligature spelling meets "file"
    EXPECT_EQ(distinct_uses(summary, symbols), first_mentions);
    EXPECT_TRUE(distinct_uses(ModuleSummary{}, symbols).empty());
}

// The same against the plain grouping on random lists drawn from a few texts, where names
// and scopes share symbols (a text can be both) and every symbol, 0 included, can be a
// scope: repeats in one scope, with other scopes' mentions between them.
TEST(DistinctUses, RandomListsMatchThePlainGrouping) {
    const std::vector<std::string> texts = {"a", "b", "c", "m.f", "m.g", "m.C"};
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        SymbolTable symbols;
        std::vector<std::string> order = texts;
        std::shuffle(order.begin(), order.end(), random);
        for (const std::string& text : order) symbols.intern(text);
        ModuleSummary summary;
        std::vector<std::pair<Symbol, Symbol>> expected;
        const std::size_t count = random() % 40;
        for (std::size_t i = 0; i < count; ++i) {
            Reference reference;
            reference.name = static_cast<Symbol>(random() % texts.size());
            const std::size_t scope = random() % (texts.size() + 1);
            reference.scope = scope == texts.size() ? NO_SYMBOL : static_cast<Symbol>(scope);
            summary.references.push_back(reference);
            expected.emplace_back(reference.scope, reference.name);
        }
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<Symbol, Symbol>> first_mentions;
        for (const auto& use : expected) {
            if (std::find(first_mentions.begin(), first_mentions.end(), use) == first_mentions.end()) {
                first_mentions.push_back(use);
            }
        }
        ASSERT_EQ(distinct_uses(summary, symbols), first_mentions) << "round " << round;
    }
}

}  // namespace
}  // namespace vestigo
