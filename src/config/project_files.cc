/*
 * Collects the facts a Python project states about itself in its configuration files: the packages
 * it depends on and the file patterns of its tests. `read_project_facts` drives everything,
 * reading one known file after another under the root and handing each text to a parser for its
 * format, which appends to the two lists of one `ProjectFacts`. Names found in dependency lists
 * pass through `requirement_name`, so they come out in one spelling whichever file they stood in.
 * A file that is absent, unreadable or malformed adds nothing and stops nothing. Repeated entries
 * are kept.
 */
#include "config/project_files.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>

#include <toml++/toml.h>

#include "base/file_system.h"

namespace vestigo {
namespace {

// Absent files, folders of that name and failed reads all give nothing, so callers skip them
// alike. The `error_code` overload keeps the file check from throwing.
std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    Result<std::string> text = read_file(path);
    if (!text.ok()) return std::nullopt;
    return std::move(text).value();
}

// The result is a view into the caller's text. Stripping "\r" lets files with CRLF line ends parse
// like the others.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

void add_requirement(std::string_view line, std::vector<std::string>& out) {
    std::string name = requirement_name(line);
    if (!name.empty()) out.push_back(std::move(name));
}

// When no "\n" is left, `end` is npos and `substr` takes the whole rest, so a last line without a
// line feed still counts.
void add_requirement_lines(std::string_view text, std::vector<std::string>& out) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        add_requirement(text.substr(0, end), out);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// `node` is null when the key is absent. Items that are no strings are passed over, such as the
// `{include-group = "..."}` tables of a dependency group.
void add_toml_strings(const toml::node* node, std::vector<std::string>& out) {
    if (node == nullptr) return;
    if (const toml::array* array = node->as_array()) {
        for (const toml::node& item : *array) {
            if (const auto* text = item.as_string()) add_requirement(text->get(), out);
        }
    }
}

// Poetry names a package by the key and puts the version in the value, so only keys are read. Its
// "python" key constrains the interpreter and is no package.
void add_toml_keys(const toml::node* node, std::vector<std::string>& out) {
    if (node == nullptr) return;
    if (const toml::table* table = node->as_table()) {
        for (const auto& [key, value] : *table) {
            if (key.str() != "python") add_requirement(key.str(), out);
        }
    }
}

// Splits at whitespace and commas: "test_*.py, *_test.py" gives two patterns, and runs of
// separators give no empty ones.
void add_patterns(std::string_view text, std::vector<std::string>& out) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n,", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = text.find_first_of(" \t\r\n,", start);
        out.emplace_back(text.substr(start, end - start));
        at = end == std::string_view::npos ? text.size() : end;
    }
}

void read_pyproject(std::string_view text, ProjectFacts& out) {
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const std::exception&) {
        // A document that does not parse leaves `out` as it was.
        return;
    }
    add_toml_strings(document.at_path("project.dependencies").node(), out.dependencies);
    if (const toml::table* optional = document.at_path("project.optional-dependencies").as_table()) {
        for (const auto& [key, value] : *optional) add_toml_strings(&value, out.dependencies);
    }
    if (const toml::table* groups = document["dependency-groups"].as_table()) {
        for (const auto& [key, value] : *groups) add_toml_strings(&value, out.dependencies);
    }
    add_toml_keys(document.at_path("tool.poetry.dependencies").node(), out.dependencies);
    add_toml_keys(document.at_path("tool.poetry.dev-dependencies").node(), out.dependencies);
    if (const toml::table* groups = document.at_path("tool.poetry.group").as_table()) {
        for (const auto& [key, value] : *groups) {
            if (const toml::table* group = value.as_table()) add_toml_keys(group->get("dependencies"), out.dependencies);
        }
    }
    // pytest accepts one string or an array here, and each string may itself hold several
    // patterns.
    if (const toml::node* files = document.at_path("tool.pytest.ini_options.python_files").node()) {
        if (const auto* one = files->as_string()) add_patterns(one->get(), out.test_file_patterns);
        if (const toml::array* many = files->as_array()) {
            for (const toml::node& item : *many) {
                if (const auto* text = item.as_string()) add_patterns(text->get(), out.test_file_patterns);
            }
        }
    }
}

// Calls `take(section, key, value)` for every key of an INI file, with continuation lines
// (indented lines after a key) joined to its value by "\n".
template <class Take>
void read_ini(std::string_view text, Take take) {
    std::string section;
    std::string key;
    std::string value;
    // True while a key has been read but not yet passed to `take`. Its value is complete only once
    // a line that does not continue it, or the end of the text, is reached.
    bool open = false;
    const auto flush = [&] {
        if (open) take(std::string_view(section), std::string_view(key), std::string_view(value));
        open = false;
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view line = trim(raw);
        // Skipped before the flush, so a blank or comment line inside a multi-line value does not
        // end it.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        // Must look at `raw`, since `line` has already lost its indentation.
        const bool indented = raw.front() == ' ' || raw.front() == '\t';
        if (indented && open) {
            value += '\n';
            value += line;
            continue;
        }
        // Has to come before the section changes, or the pending key would be reported under the
        // next section.
        flush();
        if (line.front() == '[' && line.back() == ']') {
            section = std::string(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        // Only the first separator splits: "install_requires = attrs==1.0" keeps "attrs==1.0" as
        // its value.
        const std::size_t equals = line.find_first_of("=:");
        if (equals == std::string_view::npos) continue;
        key = std::string(trim(line.substr(0, equals)));
        value = std::string(trim(line.substr(equals + 1)));
        open = true;
    }
    flush();
}

void read_requirement_files(const std::filesystem::path& folder, bool every_txt, std::vector<std::string>& out) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // A folder that does not exist sets `error`, which ends the loop before its first pass.
    // Subfolders are not entered.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.ends_with(".txt")) continue;
        if (every_txt || name.starts_with("requirements")) files.push_back(it->path());
    }
    // Directory order is the system's; the facts come out the same on every system.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        if (std::optional<std::string> text = read_text(file)) add_requirement_lines(*text, out);
    }
}

// The file patterns given to `unittest discover` in a command the project writes down (a
// script in pyproject.toml, a tox or Makefile command): `-p "*tests.py"`, `--pattern=x`.
void add_discover_patterns(std::string_view text, std::vector<std::string>& out) {
    for (std::size_t at = text.find("unittest discover"); at != std::string_view::npos;
         at = text.find("unittest discover", at + 1)) {
        const std::size_t line_end = text.find('\n', at);
        std::string_view rest = text.substr(at, line_end == std::string_view::npos ? std::string_view::npos : line_end - at);
        while (!rest.empty()) {
            // "=" separates words like a space does, so "--pattern=x" and "-p x" are read the same
            // way. A last word with nothing after it can have no value, which ends the scan.
            const std::size_t space = rest.find_first_of(" \t=");
            if (space == std::string_view::npos) break;
            const std::string_view word = rest.substr(0, space);
            rest.remove_prefix(space + 1);
            if (word != "-p" && word != "--pattern") continue;
            rest = trim(rest);
            std::size_t end = 0;
            if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
                const char quote = rest.front();
                end = rest.find(quote, 1);
                // For `"*tests.py"` the closing quote is at 10, so the 9 characters from 1 are
                // taken. Without a closing quote the rest of this line is given up.
                if (end == std::string_view::npos) break;
                out.emplace_back(rest.substr(1, end - 1));
            } else {
                // A quote also ends a bare pattern, because the whole command may sit in a quoted
                // string: `"unittest discover -p *_test.py"` gives `*_test.py`.
                end = rest.find_first_of(" \t\"'");
                out.emplace_back(rest.substr(0, end));
            }
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end);
        }
    }
}

}  // namespace

// Cuts a requirement down to its name, in lower case with "-" and "." as "_":
// "Flask-SQLAlchemy[x]>=2.5" stops at "[" and gives "flask_sqlalchemy". Empty means that the line
// names no package.
std::string requirement_name(std::string_view line) {
    line = trim(line);
    // Option lines such as "-r base.txt" must be turned away here: "-" is allowed within names, so
    // the loop below would make "_r" of it.
    if (line.empty() || line.front() == '#' || line.front() == '-') return {};
    std::size_t end = 0;
    while (end < line.size()) {
        const char c = line[end];
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '_' || c == '.';
        if (!allowed) break;
        ++end;
    }
    std::string name(line.substr(0, end));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '-' || c == '.') c = '_';
    }
    return name;
}

ProjectFacts read_project_facts(const std::filesystem::path& root) {
    ProjectFacts out;
    // Searched as plain text whatever the format, so even a pyproject.toml that does not parse can
    // give patterns.
    for (const char* name : {"pyproject.toml", "tox.ini", "setup.cfg", "Makefile"}) {
        if (std::optional<std::string> text = read_text(root / name)) add_discover_patterns(*text, out.test_file_patterns);
    }
    if (std::optional<std::string> text = read_text(root / "pyproject.toml")) read_pyproject(*text, out);
    if (std::optional<std::string> text = read_text(root / "setup.cfg")) {
        read_ini(*text, [&](std::string_view section, std::string_view key, std::string_view value) {
            // Under `options.extras_require` the keys are names the project chose for its extras,
            // so the values of all of them count.
            if ((section == "options" && key == "install_requires") || section == "options.extras_require") {
                add_requirement_lines(value, out.dependencies);
            }
            if (section == "tool:pytest" && key == "python_files") add_patterns(value, out.test_file_patterns);
        });
    }
    for (const char* name : {"pytest.ini", "tox.ini"}) {
        if (std::optional<std::string> text = read_text(root / name)) {
            read_ini(*text, [&](std::string_view section, std::string_view key, std::string_view value) {
                if (section == "pytest" && key == "python_files") add_patterns(value, out.test_file_patterns);
            });
        }
    }
    read_requirement_files(root, false, out.dependencies);
    // In a folder named "requirements" every .txt file counts, whatever its name; elsewhere the
    // file name must start with "requirements".
    read_requirement_files(root / "requirements", true, out.dependencies);
    read_requirement_files(root / "docs", false, out.dependencies);
    read_requirement_files(root / "doc", false, out.dependencies);
    std::error_code error;
    // The file's presence is enough, its content is not read. The name is added directly, being
    // already in the normalised form.
    if (std::filesystem::is_regular_file(root / "asv.conf.json", error)) out.dependencies.emplace_back("asv");
    return out;
}

}  // namespace vestigo
