/*
 * Collects, from a project's root folder, the targets its packaging declares as entry points and
 * the name patterns its pytest setup collects by. read_project_metadata creates the result and
 * visits pytest.ini, pyproject.toml, tox.ini, setup.cfg and setup.py in turn, through one Reader
 * that writes into it. Entry points from the different formats meet in Reader::entry, which
 * records either a normalised target or a warning. Pytest settings come from one file at most:
 * pytest_set_ is raised once a file has supplied them and later steps check it, so the order of
 * the calls is the order of precedence.
 */
#include "config/project_metadata.h"

#include <exception>
#include <optional>
#include <utility>
#include <variant>

#include <toml++/toml.h>

#include "base/file_system.h"
#include "base/identifiers.h"
#include "python/ast.h"
#include "python/parser.h"

namespace vestigo {
namespace {

namespace ast = py::ast;

// Returns a view into the same storage, so nothing is copied and the caller's text must outlive
// it. Dropping `\r` lets files with CRLF line ends work, since lines are split at `\n` alone.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// fnmatch without character ranges beyond `[...]` sets: `*` any run, `?` one character.
bool fnmatch(std::string_view pattern, std::string_view text) {
    // The pattern must cover the whole text: once it is used up, leftover characters mean no
    // match.
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '*') {
        // Tries every length for the run, from none up to the entire rest of the text, and
        // recurses on what follows. For `*_test.py` against `a_test.py`, skip 0 fails and skip 1
        // leaves `_test.py`, which matches.
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (fnmatch(pattern.substr(1), text.substr(skip))) return true;
        }
        return false;
    }
    if (text.empty()) return false;
    if (pattern[0] == '[') {
        // The search starts at index 2 so that a `]` directly after the opening bracket is a
        // member of the set: `[]a]` gives the set `]a`. With no closing bracket, control falls
        // through and `[` is compared as an ordinary character.
        const std::size_t close = pattern.find(']', 2);
        if (close != std::string_view::npos) {
            std::string_view set = pattern.substr(1, close - 1);
            const bool negated = !set.empty() && set[0] == '!';
            if (negated) set.remove_prefix(1);
            bool found = false;
            for (std::size_t i = 0; i < set.size(); ++i) {
                // A `-` forms a range only with a character on both sides, so a trailing one is
                // literal. In `0-9a`, i = 0 tests the range 0 to 9 and skips to `a`; in `a-`, both
                // characters are tested singly.
                if (i + 2 < set.size() && set[i + 1] == '-') {
                    found = found || (text[0] >= set[i] && text[0] <= set[i + 2]);
                    i += 2;
                } else {
                    found = found || text[0] == set[i];
                }
            }
            // Accepts the character when exactly one of found and negated holds: `[!0-9]` against
            // `x` has found false and negated true, so matching goes on after the bracket.
            return found != negated && fnmatch(pattern.substr(close + 1), text.substr(1));
        }
    }
    if (pattern[0] != '?' && pattern[0] != text[0]) return false;
    return fnmatch(pattern.substr(1), text.substr(1));
}

// Folds "missing", "not a regular file" and "could not be read" into nullopt, so callers skip the
// file without a warning. The error_code overload keeps the file check from throwing.
std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    auto text = read_file(path);
    if (!text.ok()) return std::nullopt;
    return std::move(text).value();
}

// The lines of one INI section, `name` matched exactly; continuation lines included.
std::vector<std::string_view> ini_section(std::string_view text, std::string_view name) {
    // The returned views point into `text`, which has to stay alive while they are used. If a
    // section name occurs twice, the lines of both are gathered.
    std::vector<std::string_view> lines;
    bool inside = false;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::string_view trimmed = trim(line);
        // A header has to start in the first column; an indented `[x]` is kept as a line of the
        // current section. The emptiness test comes first because front() and back() need at least
        // one character.
        if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']' && line.front() == '[') {
            inside = trim(trimmed.substr(1, trimmed.size() - 2)) == name;
            continue;
        }
        if (inside) lines.push_back(line);
        if (end == text.size()) break;
    }
    return lines;
}

// An INI option's value, its continuation lines joined with newlines.
std::optional<std::string> ini_option(const std::vector<std::string_view>& section, std::string_view key) {
    std::optional<std::string> value;
    for (const std::string_view line : section) {
        const std::string_view trimmed = trim(line);
        // Blank and comment lines are passed over without ending the value, so a commented line
        // inside a multi-line list does not cut it short. This also ensures `line` has a first
        // character below.
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') continue;
        const bool continuation = line.front() == ' ' || line.front() == '\t';
        if (continuation) {
            // Indented lines before the wanted key is found belong to some other option and are
            // dropped.
            if (value) *value += "\n" + std::string(trimmed);
            continue;
        }
        // The next unindented line ends the value, so the first occurrence of a key wins.
        if (value) return value;
        // Splits at whichever of `=` and `:` comes first, the two separators INI files allow.
        // Later ones stay in the value.
        const std::size_t equals = trimmed.find_first_of("=:");
        if (equals != std::string_view::npos && trim(trimmed.substr(0, equals)) == key) {
            value = std::string(trim(trimmed.substr(equals + 1)));
        }
    }
    return value;
}

// Splits at blanks and line breaks alike, so a value written on one line and one spread over
// continuation lines give the same list.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r') ++end;
        // After trailing blanks `end` equals `i`, and this check keeps an empty word out of the
        // result.
        if (end > i) out.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// Holds the state shared by the per-file steps: the result being filled and whether pytest's
// settings are already decided. Only a reference to the result is kept, so it must outlive the
// Reader.
class Reader {
public:
    explicit Reader(ProjectMetadata& out) : out_(out) {}

    // Common end point for entries of all formats. `file` and `name` serve only the warning text;
    // the recorded entry is the normalised target, and repeats are kept.
    void entry(std::string_view file, std::string_view name, std::string_view value) {
        std::string target = entry_point_target(value);
        if (target.empty()) {
            out_.warnings.push_back(std::string(file) + ": entry point " + std::string(name) + " = \"" +
                                    std::string(value) + "\" names no module, skipped");
            return;
        }
        out_.entry_points.push_back(std::move(target));
    }

    void entry_lines(std::string_view file, std::string_view text) {
        for (const auto& [name, value] : entry_point_lines(text)) entry(file, name, value);
    }

    // A table of `name = "module:object"` entries; Poetry also writes
    // `name = { callable = "module:object" }`.
    void toml_entries(std::string_view file, const toml::table& table) {
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            if (const auto* text = node.as_string()) {
                entry(file, name, text->get());
            } else if (const auto* inner = node.as_table()) {
                // `callable` is looked up before `reference`, so a table with both uses the
                // former. A table with neither adds nothing and gives no warning.
                if (const auto* callable = inner->get_as<std::string>("callable")) {
                    entry(file, name, callable->get());
                } else if (const auto* reference = inner->get_as<std::string>("reference")) {
                    // `{ reference = "bin/tool", type = "file" }` is a file, not a module.
                    const auto* type = inner->get_as<std::string>("type");
                    // A `reference` without a string `type` is still read as a module target; only
                    // the value "file" rules it out.
                    if (type == nullptr || type->get() != "file") entry(file, name, reference->get());
                }
            } else {
                out_.warnings.push_back(std::string(file) + ": entry point " + name + " is not a string, skipped");
            }
        }
    }

    // A table whose every value is a table of entries (entry-point groups).
    void toml_groups(std::string_view file, const toml::node* node) {
        // Accepts a null node, so callers can pass the result of get() for a key that may be
        // absent. Groups that are not tables are skipped silently.
        const toml::table* groups = node != nullptr ? node->as_table() : nullptr;
        if (groups == nullptr) return;
        for (const auto& [group, entries] : *groups) {
            if (const toml::table* table = entries.as_table()) toml_entries(file, *table);
        }
    }

    void pyproject(const std::filesystem::path& root) {
        const auto text = read_text(root / "pyproject.toml");
        if (!text) return;
        toml::table document;
        // The parser reports bad syntax by throwing. Returning here leaves pytest_set_ as it was,
        // so tox.ini or setup.cfg can still supply the pytest settings.
        try {
            document = toml::parse(*text);
        } catch (const std::exception&) {
            out_.warnings.push_back("pyproject.toml: not valid TOML, its entry points are not read");
            return;
        }
        // Indexing a missing key yields an empty view whose as_table() is null, so absent tables
        // need no checks of their own, even along the chained lookups below.
        if (const toml::table* project = document["project"].as_table()) {
            if (const toml::table* scripts = (*project)["scripts"].as_table()) toml_entries("pyproject.toml", *scripts);
            if (const toml::table* gui = (*project)["gui-scripts"].as_table()) toml_entries("pyproject.toml", *gui);
            toml_groups("pyproject.toml", project->get("entry-points"));
        }
        if (const toml::table* poetry = document["tool"]["poetry"].as_table()) {
            if (const toml::table* scripts = (*poetry)["scripts"].as_table()) toml_entries("pyproject.toml", *scripts);
            toml_groups("pyproject.toml", poetry->get("plugins"));
        }
        // Only the pytest part depends on the flag; the entry points above are read even when
        // pytest.ini has already decided the settings.
        const toml::table* pytest = pytest_set_ ? nullptr : document["tool"]["pytest"]["ini_options"].as_table();
        if (pytest != nullptr) {
            // A string value is split into words, while an array keeps each string element whole
            // and ignores other types. A key that is absent or yields no values leaves the current
            // patterns, normally the defaults, in place.
            const auto read = [&](const char* key, std::vector<std::string>& into) {
                const toml::node* node = pytest->get(key);
                if (node == nullptr) return;
                std::vector<std::string> values;
                if (const auto* text = node->as_string()) values = words(text->get());
                if (const auto* array = node->as_array()) {
                    for (const toml::node& element : *array) {
                        if (const auto* text = element.as_string()) values.push_back(text->get());
                    }
                }
                if (!values.empty()) into = std::move(values);
            };
            read("python_files", out_.test_naming.python_files);
            read("python_classes", out_.test_naming.python_classes);
            read("python_functions", out_.test_naming.python_functions);
            // Set once the table exists, even if it holds none of the three keys, so tox.ini and
            // setup.cfg are then not consulted.
            pytest_set_ = true;
        }
    }

    // Takes the lines of a section already cut out by ini_section. `python_files = test_*.py
    // check_*.py` replaces the default list with those two patterns; options not given keep their
    // values.
    void ini_pytest(const std::vector<std::string_view>& section) {
        bool any = false;
        const auto read = [&](const char* key, std::vector<std::string>& into) {
            if (const auto value = ini_option(section, key)) {
                std::vector<std::string> values = words(*value);
                if (!values.empty()) into = std::move(values);
            }
            any = true;
        };
        read("python_files", out_.test_naming.python_files);
        read("python_classes", out_.test_naming.python_classes);
        read("python_functions", out_.test_naming.python_functions);
        if (any) pytest_set_ = true;
    }

    void setup_cfg(const std::filesystem::path& root) {
        const auto text = read_text(root / "setup.cfg");
        if (!text) return;
        const std::vector<std::string_view> section = ini_section(*text, "options.entry_points");
        // The section's lines are put back together as one text because entry_lines parses text.
        // Indentation is harmless, as each line is trimmed there.
        std::string joined;
        for (const std::string_view line : section) {
            joined += line;
            joined += '\n';
        }
        entry_lines("setup.cfg", joined);
        // setup.cfg comes last in precedence for pytest, but its entry points are read regardless.
        if (!pytest_set_) {
            const auto pytest = ini_section(*text, "tool:pytest");
            if (!pytest.empty()) ini_pytest(pytest);
        }
    }

    void ini_files(const std::filesystem::path& root) {
        // After pyproject.toml, pytest reads tox.ini when it has a [pytest] section.
        for (const char* name : {"tox.ini"}) {
            // Must run after pyproject(), whose table takes precedence over tox.ini.
            if (pytest_set_) return;
            const auto text = read_text(root / name);
            if (!text) continue;
            const auto section = ini_section(*text, "pytest");
            if (!section.empty()) ini_pytest(section);
        }
    }

    // `setup(..., entry_points={...})` read with the project's own parser, when literal.
    void setup_py(const std::filesystem::path& root) {
        const auto text = read_text(root / "setup.py");
        if (!text) return;
        // The script is parsed, not run. If parsing fails, the file adds nothing and no warning is
        // given.
        py::ParseResult parsed = py::parse_module(*text);
        auto* module = std::get_if<py::ParsedModule>(&parsed);
        if (module == nullptr) return;
        std::vector<const ast::Stmt*> work(module->module().body.begin(), module->module().body.end());
        // Only top-level statements and the bodies of top-level if/try blocks hold the
        // setup call in practice.
        for (std::size_t i = 0; i < work.size(); ++i) {
            const ast::Stmt* stmt = work[i];
            // Both arms are queued, so a call under `if __name__ == "__main__":` is found, as are
            // those in nested ifs. Function bodies are not entered.
            if (const auto* branch = stmt->as_if<ast::If>()) {
                work.insert(work.end(), branch->body.begin(), branch->body.end());
                work.insert(work.end(), branch->orelse.begin(), branch->orelse.end());
                continue;
            }
            const auto* expression = stmt->as_if<ast::ExprStmt>();
            if (expression == nullptr) continue;
            const auto* call = expression->value->as_if<ast::Call>();
            if (call == nullptr) continue;
            const ast::Expr* callee = call->func;
            // Only the last part of the callee counts, so `setup(...)` and `setuptools.setup(...)`
            // are treated alike.
            std::string_view callee_name;
            if (const auto* name = callee->as_if<ast::Name>()) callee_name = name->id;
            if (const auto* attribute = callee->as_if<ast::Attribute>()) callee_name = attribute->attr;
            if (callee_name != "setup") continue;
            for (const ast::Keyword* keyword : call->keywords) {
                if (keyword->arg == "entry_points") setup_entry_points(keyword->value);
            }
        }
    }

    // True once a file has decided the pytest settings. It is public because read_project_metadata
    // sets it itself for pytest.ini.
    bool pytest_set_ = false;

private:
    // Gives nullopt for anything but a string constant, such as a name or a call. The view borrows
    // from the syntax tree, so use it only while the parsed module lives.
    static std::optional<std::string_view> string_of(const ast::Expr* expr) {
        const auto* constant = expr->as_if<ast::Constant>();
        if (constant == nullptr || constant->value_kind != ast::ConstantKind::Str) return std::nullopt;
        return constant->value;
    }

    // Handles a single INI-style string, or a dict whose values are such strings or lists or
    // tuples of `name = target` strings. The dict's keys are not looked at, so every group
    // contributes.
    void setup_entry_points(const ast::Expr* value) {
        if (const auto text = string_of(value)) return entry_lines("setup.py", *text);
        const auto* dict = value->as_if<ast::Dict>();
        if (dict == nullptr) return;  // built by code: not read
        for (const ast::Expr* group : dict->values) {
            if (const auto text = string_of(group)) {
                entry_lines("setup.py", *text);
                continue;
            }
            // Stays empty when the group is neither a list nor a tuple, so the loop below then
            // does nothing.
            ast::Span<ast::Expr*> items;
            if (const auto* list = group->as_if<ast::List>()) items = list->elts;
            if (const auto* tuple = group->as_if<ast::Tuple>()) items = tuple->elts;
            for (const ast::Expr* item : items) {
                const auto text = string_of(item);
                if (!text) continue;
                // Cuts at the first `=`: "tool = pkg.cli:main" gives the name "tool" and the value
                // "pkg.cli:main".
                const std::size_t equals = text->find('=');
                if (equals == std::string_view::npos) {
                    out_.warnings.push_back("setup.py: entry point \"" + std::string(*text) +
                                            "\" has no \"=\", skipped");
                    continue;
                }
                entry("setup.py", trim(text->substr(0, equals)), trim(text->substr(equals + 1)));
            }
        }
    }

    ProjectMetadata& out_;
};

}  // namespace

std::string entry_point_target(std::string_view value) {
    value = trim(value);
    // Extras are cut off before the colon is looked for, so `pkg.cli:main [fast]` becomes
    // `pkg.cli:main`.
    if (const std::size_t bracket = value.find('['); bracket != std::string_view::npos) {
        value = trim(value.substr(0, bracket));
    }
    const std::size_t colon = value.find(':');
    // Without a colon, substr(0, npos) takes the whole value as the module.
    const std::string_view module = trim(value.substr(0, colon));
    if (!is_dotted_name(module)) return {};
    if (colon == std::string_view::npos) return std::string(module);
    const std::string_view object = trim(value.substr(colon + 1));
    // A bad object part rejects the whole value; it does not fall back to the module alone.
    if (!is_dotted_name(object)) return {};
    return std::string(module) + ":" + std::string(object);
}

bool pytest_name_matches(std::string_view pattern, std::string_view name) {
    // A glob has to match the whole name, whereas a plain pattern only has to begin it: `Test`
    // accepts `TestLogin`, but `*Test` does not.
    if (pattern.find_first_of("*?[") != std::string_view::npos) return fnmatch(pattern, name);
    return name.starts_with(pattern);
}

std::vector<std::pair<std::string, std::string>> entry_point_lines(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        // Section headers are dropped along with comments, so the entries of all groups come out
        // as one flat list in text order.
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view value = trim(line.substr(equals + 1));
        // `console_scripts =` opens a group whose entries follow on their own lines.
        if (value.empty()) continue;
        // Copies both parts, so the result does not depend on the lifetime of `text`.
        out.emplace_back(std::string(trim(line.substr(0, equals))), std::string(value));
    }
    return out;
}

ProjectMetadata read_project_metadata(const std::filesystem::path& root) {
    ProjectMetadata out;
    Reader reader(out);
    // pytest takes its settings from the first of pytest.ini, pyproject.toml, tox.ini and
    // setup.cfg that holds them; pytest.ini wins even without them.
    if (const auto ini = read_text(root / "pytest.ini")) {
        reader.ini_pytest(ini_section(*ini, "pytest"));
        reader.pytest_set_ = true;
    }
    // Keep this order: each step may raise pytest_set_ and thereby shut out the later ones. It
    // also fixes the order of entry_points in the result.
    reader.pyproject(root);
    reader.ini_files(root);
    reader.setup_cfg(root);
    reader.setup_py(root);
    return out;
}

}  // namespace vestigo
