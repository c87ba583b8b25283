/*
 * Checks the way from a TOML text or a folder to a Settings value. Results are flattened to one
 * string, either the dumped fields or "error: " with the rendered message, so one comparison
 * covers values and failures alike. The LoadSettings tests work on temporary folders and fix which
 * file and which section are used, and how unusable files are reported. The SettingsFromToml tests
 * pass the text directly and fix values, defaults and error positions.
 */
#include "config/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/settings_toml.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

namespace fs = std::filesystem;

using testing::TempTree;

// The settings as one comparable text, so that a case states its whole expectation.
std::string dump(const Settings& s) {
    // Joins without quotes, so {"a", "b"} gives [a,b], the same text as the single value "a,b".
    // Test values should therefore hold no commas.
    auto list = [](const std::vector<std::string>& values) {
        std::string out = "[";
        for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
        return out + "]";
    };
    // A field that is not written here is not compared by these tests; `python_paths` is one, and
    // has its own test. A field added here must also be added to DEFAULTS and to the long expected
    // strings further down.
    std::string out = "min_confidence=" + std::to_string(s.min_confidence) + " exclude=" + list(s.exclude) +
                      " ignore_names=" + list(s.ignore_names) + " entry_modules=" + list(s.entry_modules) +
                      " keep_public=" + (s.keep_public ? "true" : "false") + " ignore=" + list(s.ignore) +
                      " entry_names=" + list(s.entry_names) + " entry_decorators=" + list(s.entry_decorators) +
                      " entry_rules=[";
    // Each rule prints as {code|description|names|decorators|paths}. A rule with nothing but the
    // code X gives {X|-|[]|[]|[]}, where "-" marks a description that is not set, as opposed to an
    // empty one.
    for (const EntryRule& r : s.entry_rules)
        out += "{" + r.code + "|" + r.description.value_or("-") + "|" + list(r.names) + "|" + list(r.decorators) + "|" +
               list(r.paths) + "}";
    return out + "] alembic_paths=" + list(s.alembic_paths);
}

// Errors and values share one string form, so a case that expects settings but gets an error shows
// the error text in the failure.
std::string outcome(const Result<Settings>& r) { return r.ok() ? dump(r.value()) : "error: " + r.error().render(); }

// Written out by hand rather than taken from dump(Settings{}), so that a changed default fails
// here instead of silently changing the expectation with it.
const std::string DEFAULTS =
    "min_confidence=70 exclude=[] ignore_names=[] entry_modules=[**/cli.py,**/__main__.py] keep_public=false "
    "ignore=[] entry_names=[] entry_decorators=[] entry_rules=[] "
    "alembic_paths=[**/versions/*.py,**/versions/**/*.py,**/alembic/**/*.py,**/migrations/versions/*.py,"
    "**/migrations/**/*.py]";

// Settings that differ from the defaults only in `exclude`, which tells which text was used.
std::string excluding(const std::string& marker) {
    // Starts from a default-constructed Settings, so these expectations follow the defaults by
    // themselves; DEFAULTS is the text that pins them.
    Settings s;
    s.exclude = {marker};
    return dump(s);
}

// Finding neither file is a success with default values, not an error.
TEST(LoadSettings, DefaultsWithoutAFile) {
    TempTree dir;
    EXPECT_EQ(outcome(load_settings(dir.root(), std::nullopt)), DEFAULTS);
}

// Each source sets `exclude` to a marker of its own, so the marker in the result names the file
// and section that won. A vestigo.toml wins by existing, not by what it sets. Within one text, a
// [tool.vestigo] table shuts out the top-level keys. Without that table, top-level keys count in a
// vestigo.toml but not in a pyproject.toml.
TEST(LoadSettings, ChoosesOneFileAndOneSection) {
    struct Case {
        const char* name;
        const char* vestigo_toml;  // nullptr: absent
        const char* pyproject;     // nullptr: absent
        std::string expected;
    };
    const Case cases[] = {
        {"dedicated file", "exclude = [\"dedicated\"]", nullptr, excluding("dedicated")},
        {"dedicated file wins over pyproject", "exclude = [\"dedicated\"]",
         "[tool.vestigo]\nexclude = [\"pyproject\"]", excluding("dedicated")},
        {"empty dedicated file still wins", "", "[tool.vestigo]\nexclude = [\"pyproject\"]", DEFAULTS},
        {"pyproject section", nullptr, "[project]\nname = \"x\"\n[tool.vestigo]\nexclude = [\"pyproject\"]\n",
         excluding("pyproject")},
        {"pyproject top-level keys are not read when the table exists", nullptr,
         "exclude = [\"top\"]\nmin_confidence = 5\n[tool.vestigo]\nexclude = [\"pyproject\"]\n",
         excluding("pyproject")},
        {"pyproject without the header text", nullptr, "exclude = [\"top\"]\n[tool.black]\nline-length = 9\n",
         DEFAULTS},
        // Whether the table is there is read from the parsed document, however it is written.
        {"pyproject with dotted keys only", nullptr, "tool.vestigo.exclude = [\"dotted\"]\n", excluding("dotted")},
        {"pyproject with a quoted name", nullptr, "[tool.\"vestigo\"]\nexclude = [\"quoted\"]\n", excluding("quoted")},
        {"pyproject with an inline table", nullptr, "[tool]\nvestigo = { exclude = [\"inline\"] }\n",
         excluding("inline")},
        {"pyproject with entry rule headers only", nullptr, "[[tool.vestigo.entry_rules]]\ncode = \"X\"\n",
         outcome(settings_from_toml("[[tool.vestigo.entry_rules]]\ncode = \"X\"\n"))},
        {"pyproject with inner spaces in the header", nullptr, "[ tool.vestigo ]\nexclude = [\"spaced\"]\n",
         excluding("spaced")},
        {"pyproject header only in a comment: nothing applies", nullptr, "# [tool.vestigo]\nexclude = [\"top\"]\n",
         DEFAULTS},
        {"pyproject naming the tool must parse", nullptr, "# [tool.vestigo]\n[project]\nname = \n",
         "error: {pyproject}: TOML parse error at line 3, column 8, in `name =`: Error while parsing key-value "
         "pair: expected value, saw '\\n'"},
        {"dedicated file with both: only the table applies", "min_confidence = 5\n[tool.vestigo]\nexclude = [\"t\"]\n",
         nullptr, excluding("t")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, or a vestigo.toml left by an earlier row would win over a
        // later row's pyproject.toml.
        TempTree dir;
        // Tests the pointer, not the text: "" still creates an empty file, which the row about the
        // empty dedicated file depends on.
        if (c.vestigo_toml) dir.file("vestigo.toml", c.vestigo_toml);
        if (c.pyproject) dir.file("pyproject.toml", c.pyproject);
        std::string expected = c.expected;
        // The table is built before the folder exists, so an expected error holds the placeholder
        // {pyproject}, 11 characters long, which is replaced by the real path here. Only its first
        // occurrence is replaced.
        if (const std::size_t at = expected.find("{pyproject}"); at != std::string::npos)
            expected.replace(at, 11, dir.path("pyproject.toml").string());
        EXPECT_EQ(outcome(load_settings(dir.root(), std::nullopt)), expected);
    }
}

TEST(LoadSettings, FollowsLinksAndSkipsDirectories) {
    TempTree dir;
    // Writing a file below vestigo.toml makes that name a directory. The lookup passes over it
    // without an error and goes on to pyproject.toml.
    dir.file("vestigo.toml/inner", "");
    dir.file("pyproject.toml", "[tool.vestigo]\nexclude = [\"pyproject\"]\n");
    EXPECT_EQ(outcome(load_settings(dir.root(), std::nullopt)), excluding("pyproject"));

    // The link's target has another name and lies in another folder, yet it is read as the
    // dedicated file, so its top-level `exclude` counts.
    TempTree linked;
    linked.file("real/settings.toml", "exclude = [\"linked\"]\n").link("vestigo.toml", "real/settings.toml");
    EXPECT_EQ(outcome(load_settings(linked.root(), std::nullopt)), excluding("linked"));
}

// A file named by the caller is read like a dedicated file whatever it is called. This
// pyproject.toml has no vestigo table, so in the folder lookup it would give the defaults, but
// here its top-level `exclude` applies. The vestigo.toml in the folder must not show through.
TEST(LoadSettings, ExplicitFileIsTheOnlyOneTried) {
    TempTree dir;
    dir.file("vestigo.toml", "exclude = [\"dedicated\"]");
    dir.file("elsewhere/pyproject.toml", "exclude = [\"top\"]\n[tool.black]\n");
    const fs::path other = dir.path("elsewhere/pyproject.toml");
    EXPECT_EQ(outcome(load_settings(dir.root(), other)), excluding("top"));

    // An empty [tool.vestigo] table is still the section in use: the top-level `exclude` is
    // dropped and everything keeps its default.
    dir.file("elsewhere/with_table.toml", "exclude = [\"top\"]\n[tool.vestigo]\n");
    const fs::path with_table = dir.path("elsewhere/with_table.toml");
    EXPECT_EQ(outcome(load_settings(dir.root(), with_table)), DEFAULTS);

    // With an explicit path there is no falling back: a missing file and a directory are both
    // errors, while the folder lookup treats them as nothing found.
    EXPECT_EQ(outcome(load_settings(dir.root(), dir.root() / "missing.toml")),
              "error: cannot read " + (dir.root() / "missing.toml").string() + ": No such file or directory");
    EXPECT_EQ(outcome(load_settings(dir.root(), dir.root() / "elsewhere")),
              "error: cannot read " + (dir.root() / "elsewhere").string() + ": Is a directory");
}

TEST(LoadSettings, InvalidUtf8Fails) {
    TempTree dir;
    // The byte 0xFF cannot occur anywhere in valid UTF-8.
    dir.file("pyproject.toml", "[tool.vestigo]\nexclude = [\"\xff\"]\n");
    // A pyproject.toml that cannot be read could hold the table: that is an error too.
    EXPECT_EQ(outcome(load_settings(dir.root(), std::nullopt)),
              "error: cannot read " + (dir.root() / "pyproject.toml").string() + ": stream did not contain valid UTF-8");
    EXPECT_EQ(outcome(load_settings(dir.root(), dir.root() / "pyproject.toml")),
              "error: cannot read " + (dir.root() / "pyproject.toml").string() + ": stream did not contain valid UTF-8");
    // C0 80 is a two-byte form of U+0000, which UTF-8 forbids because one byte is enough for it.
    // It stands in a TOML comment, so the check has to cover the whole text and not just the
    // values. The broken pyproject.toml is still in the folder, but the error names vestigo.toml,
    // which comes first.
    dir.file("vestigo.toml", "# \xc0\x80 overlong\n");
    EXPECT_EQ(outcome(load_settings(dir.root(), std::nullopt)),
              "error: cannot read " + (dir.root() / "vestigo.toml").string() + ": stream did not contain valid UTF-8");
}

// A plain open of a FIFO for reading waits for a writer, and /dev/zero never reaches an end, so
// code that simply opened and read these files would hang this test rather than fail it. /dev/null
// would read as an empty document and pass for the defaults, and is refused for its kind as well.
TEST(LoadSettings, FilesThatAreNotSmallRegularFilesFailAtOnceNamingThemselves) {
    TempTree dir;
    ASSERT_EQ(::mkfifo(dir.path("fifo.toml").c_str(), 0600), 0);
    dir.file("big.toml", "");
    // 3 << 30 is 3221225472, too much for a 32-bit int, hence the shift in off_t. The size is far
    // above the limit of 16777216 bytes in the expected message.
    ASSERT_EQ(::truncate(dir.path("big.toml").c_str(), off_t{3} << 30), 0);  // sparse: no disk used
    struct Case {
        fs::path file;
        std::string reason;
    };
    const Case cases[] = {
        {dir.path("fifo.toml"), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {dir.path("big.toml"), "file is larger than 16777216 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        EXPECT_EQ(outcome(load_settings(dir.root(), c.file)), "error: cannot read " + c.file.string() + ": " + c.reason);
    }
    // The same files under the names looked for in the folder.
    ASSERT_EQ(::mkfifo(dir.path("vestigo.toml").c_str(), 0600), 0);
    // Found by name in the folder, a FIFO is skipped like the directory in the test above; the
    // same kind of file given as an explicit path is an error.
    EXPECT_EQ(outcome(load_settings(dir.root(), std::nullopt)), DEFAULTS);
}

// Unknown keys do not fail the load. They are reported through the optional third argument, which
// the other tests leave out.
TEST(LoadSettings, WarnsAboutKeysThatAreNoSettingNamingTheFile) {
    TempTree dir;
    dir.file("vestigo.toml", "entry_name = [\"main\"]\nexclude = [\"x\"]\n[[entry_rule]]\ncode = \"A\"\n"
                             "[[entry_rules]]\ncode = \"B\"\nname = [\"n\"]\n");
    std::vector<std::string> warnings;
    Result<Settings> settings = load_settings(dir.root(), std::nullopt, &warnings);
    ASSERT_TRUE(settings.ok()) << settings.error().render();  // a newer file still works
    EXPECT_EQ(settings.value().exclude, std::vector<std::string>{"x"});
    const std::string file = dir.path("vestigo.toml").string();
    // The whole vector is compared, so order and number count. A key inside a rule is named with
    // the rule's index, counted from 0. The misspelt `entry_rule` is reported once as a whole,
    // with no second warning for the `code` inside it.
    EXPECT_EQ(warnings, (std::vector<std::string>{file + ": unknown setting `entry_name`",
                                                  file + ": unknown setting `entry_rule`",
                                                  file + ": unknown setting `entry_rules[0].name`"}));
}

// Lists are replaced and not merged: `entry_modules = []` leaves none of the default patterns, and
// `alembic_paths` ends up with one entry instead of five. Values are kept as written, so "ep005"
// is not upper-cased at this stage.
TEST(SettingsFromToml, EveryKeyReplacesItsDefaultWhole) {
    // Three parts of this text must leave no trace: the misspelt `exclude_dir`, the key `unknown`
    // inside a rule, and the table of another tool, whose `min_confidence` would be a type error
    // if it were read as a setting.
    const char* document = R"(
min_confidence = 0
exclude = ["build/*", "*.pyi"]
ignore_names = ["_*"]
entry_modules = []
keep_public = true
ignore = ["ep005", "DC004"]
entry_names = ["main"]
entry_decorators = ["task"]
alembic_paths = ["db/*.py"]
exclude_dir = ["misspelt keys change nothing"]

[[entry_rules]]
code = "PLUGIN"
description = "plugin hooks"
names = ["hook_*"]
decorators = ["register"]
paths = ["plugins/*.py"]
unknown = 1

[[entry_rules]]
code = "BARE"

[tool.other]
min_confidence = "not ours"
)";
    // The rules keep the order of the document, and BARE takes nothing over from the rule before
    // it.
    EXPECT_EQ(outcome(settings_from_toml(document)),
              "min_confidence=0 exclude=[build/*,*.pyi] ignore_names=[_*] entry_modules=[] keep_public=true "
              "ignore=[ep005,DC004] entry_names=[main] entry_decorators=[task] "
              "entry_rules=[{PLUGIN|plugin hooks|[hook_*]|[register]|[plugins/*.py]}{BARE|-|[]|[]|[]}] "
              "alembic_paths=[db/*.py]");

    // The same reading from inside the table, with 255 as the highest value allowed. The
    // [[tool.vestigo.entry_rules]] header adds to the table opened above it, and the keys that are
    // not set keep their defaults.
    EXPECT_EQ(outcome(settings_from_toml("[tool.vestigo]\nmin_confidence = 255\nunknown = { a = 1 }\n"
                                         "[[tool.vestigo.entry_rules]]\ncode = \"X\"\n")),
              "min_confidence=255 exclude=[] ignore_names=[] entry_modules=[**/cli.py,**/__main__.py] "
              "keep_public=false ignore=[] entry_names=[] entry_decorators=[] entry_rules=[{X|-|[]|[]|[]}] "
              "alembic_paths=[**/versions/*.py,**/versions/**/*.py,**/alembic/**/*.py,**/migrations/versions/*.py,"
              "**/migrations/**/*.py]");
}

// A value of the wrong kind is an "invalid type"; the right kind with an unusable value, such as
// 256, is an "invalid value". The path in the message includes the table and the array index, so
// the same key reads differently at the top level and under [tool.vestigo].
TEST(SettingsFromToml, WrongTypesSayWhatWasFoundExpectedAndWhere) {
    struct Case {
        const char* document;
        const char* message;
    };
    // Lines and columns count from 1 and point at the value, not the key: `min_confidence` takes
    // 14 characters and ` = ` three more, so 256 starts at column 18. For a bad list element they
    // point at the element, as with the 2 at column 23. A missing `code` has no value to point at,
    // so the position is that of the [[entry_rules]] header.
    const Case cases[] = {
        {"min_confidence = 256",
         "invalid setting at line 1, column 18, in `min_confidence = 256`: invalid value for `min_confidence`: "
         "found integer 256, expected an integer from 0 to 255"},
        {"[tool.vestigo]\nmin_confidence = -1",
         "invalid setting at line 2, column 18, in `min_confidence = -1`: invalid value for "
         "`tool.vestigo.min_confidence`: found integer -1, expected an integer from 0 to 255"},
        {"min_confidence = 0.8",
         "invalid setting at line 1, column 18, in `min_confidence = 0.8`: invalid type for `min_confidence`: "
         "found float 0.8, expected an integer from 0 to 255"},
        {"keep_public = \"yes\"",
         "invalid setting at line 1, column 15, in `keep_public = \"yes\"`: invalid type for `keep_public`: "
         "found string \"yes\", expected a boolean"},
        {"exclude = \"build\"",
         "invalid setting at line 1, column 11, in `exclude = \"build\"`: invalid type for `exclude`: "
         "found string \"build\", expected an array of strings"},
        {"entry_modules = [\"a\", 2]",
         "invalid setting at line 1, column 23, in `entry_modules = [\"a\", 2]`: invalid type for "
         "`entry_modules[1]`: found integer 2, expected a string"},
        {"\n[[entry_rules]]\nnames = [\"x\"]\n",
         "invalid setting at line 2, column 1, in `[[entry_rules]]`: invalid value for `entry_rules[0]`: "
         "missing field `code`, required in struct EntryRule"},
        {"entry_rules = [1]",
         "invalid setting at line 1, column 16, in `entry_rules = [1]`: invalid type for `entry_rules[0]`: "
         "found integer 1, expected struct EntryRule"},
        {"entry_rules = { code = \"X\" }",
         "invalid setting at line 1, column 15, in `entry_rules = { code = \"X\" }`: invalid type for "
         "`entry_rules`: found a table, expected an array of struct EntryRule"},
        {"[[tool.vestigo.entry_rules]]\ncode = 7",
         "invalid setting at line 2, column 8, in `code = 7`: invalid type for "
         "`tool.vestigo.entry_rules[0].code`: found integer 7, expected a string"},
        {"tool = 5",
         "invalid setting at line 1, column 8, in `tool = 5`: invalid type for `tool`: found integer 5, "
         "expected struct ToolSection"},
        {"[tool]\nvestigo = [\"x\"]",
         "invalid setting at line 2, column 11, in `vestigo = [\"x\"]`: invalid type for `tool.vestigo`: "
         "found an array, expected struct VestigoSection"},
        // The top-level keys belong to the document's record and are checked even when the
        // [tool.vestigo] table is the section in use.
        {"keep_public = 1\n[tool.vestigo]\n",
         "invalid setting at line 1, column 15, in `keep_public = 1`: invalid type for `keep_public`: "
         "found integer 1, expected a boolean"},
        {"exclude = [\"a\",\n",
         "TOML parse error at line 1, column 17, in `exclude = [\"a\",`: Error while parsing array: "
         "encountered end-of-file"},
        {"exclude = [\"a\"]\nexclude = [\"b\"]\n",
         "TOML parse error at line 2, column 11, in `exclude = [\"b\"]`: Error while parsing key-value pair: "
         "cannot redefine existing array 'exclude'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(outcome(settings_from_toml(c.document)), std::string("error: ") + c.message);
    }
}

}  // namespace
}  // namespace vestigo
