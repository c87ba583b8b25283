/*
 * Turns the text of one TOML document into a Settings value, or into a one-line error that says
 * where the fault stands. The text is parsed into a tree first; a Reader then copies known keys
 * over a default Settings, checking types as it goes and keeping the first error for its caller to
 * take. The top-level keys are read before the tool.vestigo table, and the table's result is used
 * alone when the table exists. Unknown keys are looked for in a separate pass over the chosen
 * table, once reading has succeeded, so a failed load adds no warnings.
 */
#include "config/settings_toml.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <toml++/toml.h>

namespace vestigo {
namespace {

// Line `line` (one-based) of `document` without its line end, trimmed and shortened so
// that an error message stays one readable line.
std::string quoted_line(std::string_view document, std::uint32_t line) {
    std::size_t start = 0;
    for (std::uint32_t n = 1; n < line; ++n) {
        const std::size_t eol = document.find('\n', start);
        if (eol == std::string_view::npos) return {};
        start = eol + 1;
    }
    std::string_view text = document.substr(start);
    // On a last line without '\n', find gives npos and substr keeps the whole rest.
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    constexpr std::size_t MAX_QUOTED_BYTES = 80;
    if (text.size() <= MAX_QUOTED_BYTES) return std::string(text);
    // text[cut] exists because the text is longer than 80 bytes here. The loop steps back over
    // UTF-8 continuation bytes: if a three-byte character fills bytes 79 to 81, text[80] is a
    // continuation byte, `cut` becomes 79, and the whole character is dropped rather than split.
    std::size_t cut = MAX_QUOTED_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // stay on a character
    return std::string(text.substr(0, cut)) + "...";
}

// `what` says which kind of fault it is: a syntax error ("TOML parse error") or a value
// the settings cannot take ("invalid setting").
std::string located(std::string_view document, const toml::source_position& at, std::string_view message,
                    std::string_view what = "TOML parse error") {
    // Source lines count from 1, so 0 means that no position is known, and the message goes out
    // without a place or a quoted line.
    if (at.line == 0) return std::string(what) + ": " + std::string(message);
    std::string out = std::string(what) + " at line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
    const std::string text = quoted_line(document, at.line);
    if (!text.empty()) out += ", in `" + text + "`";
    return out + ": " + std::string(message);
}

// A string value as the user would write it, in double quotes with the few escapes needed
// to keep the message on one line.
std::string quote_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// The shortest text that reads back as `value` (0.8, not 0.80000000000000004).
std::string shortest(double value) {
    char buffer[64];
    // Without a format or precision, to_chars writes the shortest form that round-trips. It adds
    // no terminating zero, hence the string is built from the range up to `end`.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// What a node holds, for "found ..." in messages.
std::string describe(const toml::node& node) {
    std::ostringstream out;
    // Each case calls the as_* accessor of the type just switched on, so the pointer it
    // dereferences is not null. Arrays and tables are only named, since their contents could make
    // the message long.
    switch (node.type()) {
        case toml::node_type::string: out << "string " << quote_string(node.as_string()->get()); break;
        case toml::node_type::integer: out << "integer " << node.as_integer()->get(); break;
        case toml::node_type::floating_point: out << "float " << shortest(node.as_floating_point()->get()); break;
        case toml::node_type::boolean: out << "boolean " << *node.as_boolean(); break;
        case toml::node_type::date: out << "date " << *node.as_date(); break;
        case toml::node_type::time: out << "time " << *node.as_time(); break;
        case toml::node_type::date_time: out << "date-time " << *node.as_date_time(); break;
        case toml::node_type::array: out << "an array"; break;
        case toml::node_type::table: out << "a table"; break;
        case toml::node_type::none: out << "nothing"; break;
    }
    return out.str();
}

// Reads the records of one document. Each read_* returns false after recording the first
// error; callers stop at once.
class Reader {
public:
    // Keeps only a view, so the document text must outlive the Reader; it is needed to quote the
    // faulty line when an error is built.
    explicit Reader(std::string_view document) : document_(document) {}

    // To be called once, after a read_* or wrong_type has returned false: the error is moved out,
    // and callers dereference the result without testing it.
    std::optional<Error> take_error() { return std::move(error_); }

    // `out` comes in holding the defaults, and a key that is absent leaves its default alone. A
    // list that is present replaces the default list instead of adding to it: `entry_modules =
    // ["run.py"]` drops both built-in patterns. `prefix` serves only the messages, as in
    // `tool.vestigo.exclude`. After a false return `out` may be partly filled and must be
    // discarded.
    bool read_section(const toml::table& table, const std::string& prefix, Settings& out) {
        auto key = [&](std::string_view name) { return prefix + std::string(name); };
        if (const toml::node* n = table.get("min_confidence")) {
            if (!read_confidence(*n, key("min_confidence"), out.min_confidence)) return false;
        }
        if (!read_optional_list(table, "exclude", key("exclude"), out.exclude)) return false;
        if (!read_optional_list(table, "ignore_names", key("ignore_names"), out.ignore_names)) return false;
        if (!read_optional_list(table, "entry_modules", key("entry_modules"), out.entry_modules)) return false;
        if (const toml::node* n = table.get("keep_public")) {
            if (!n->is_boolean()) return wrong_type(*n, key("keep_public"), "a boolean");
            out.keep_public = n->as_boolean()->get();
        }
        if (!read_optional_list(table, "ignore", key("ignore"), out.ignore)) return false;
        if (!read_optional_list(table, "entry_names", key("entry_names"), out.entry_names)) return false;
        if (!read_optional_list(table, "entry_decorators", key("entry_decorators"), out.entry_decorators)) return false;
        if (const toml::node* n = table.get("entry_rules")) {
            if (!read_entry_rules(*n, key("entry_rules"), out.entry_rules)) return false;
        }
        if (!read_optional_list(table, "alembic_paths", key("alembic_paths"), out.alembic_paths)) return false;
        // Absent and empty mean different things for this setting, so the list is read into a
        // local and then assigned: `python_paths = []` gives an engaged optional holding no
        // folders, while a missing key leaves it disengaged.
        if (table.get("python_paths") != nullptr) {
            std::vector<std::string> paths;
            if (!read_optional_list(table, "python_paths", key("python_paths"), paths)) return false;
            out.python_paths = std::move(paths);
        }
        if (const toml::node* n = table.get("production")) {
            if (!n->is_boolean()) return wrong_type(*n, key("production"), "a boolean");
            out.production = n->as_boolean()->get();
        }
        if (!read_optional_list(table, "test_paths", key("test_paths"), out.test_paths)) return false;
        return read_ci_keys(table, prefix, out);
    }

    // The keys for CI use: fail_on_findings (a boolean) and baseline (a path, as written).
    bool read_ci_keys(const toml::table& table, const std::string& prefix, Settings& out) {
        if (const toml::node* n = table.get("fail_on_findings")) {
            if (!n->is_boolean()) return wrong_type(*n, prefix + "fail_on_findings", "a boolean");
            out.fail_on_findings = n->as_boolean()->get();
        }
        if (const toml::node* n = table.get("baseline")) {
            // The type test comes first because as_string() is null for other types. An empty
            // string is reported through the same message, as `found string ""`.
            if (!n->is_string() || n->as_string()->get().empty())
                return wrong_type(*n, prefix + "baseline", "a non-empty string (a file path)");
            // The path is stored just as written; this code does not know which file the text came
            // from, so settings.cc joins a relative one to the file's folder afterwards.
            out.baseline = std::filesystem::path(n->as_string()->get());
        }
        return true;
    }

    bool wrong_type(const toml::node& node, const std::string& key, std::string_view expected) {
        return fail(node.source().begin, "invalid type for `" + key + "`: found " + describe(node) + ", expected " +
                                             std::string(expected));
    }

private:
    bool fail(const toml::source_position& at, const std::string& message) {
        error_ = Error(located(document_, at, message, "invalid setting"));
        return false;
    }

    bool read_confidence(const toml::node& node, const std::string& key, std::uint8_t& out) {
        constexpr std::string_view EXPECTED = "an integer from 0 to 255";
        // A float is refused even when it is whole: 70.0 is not an integer node.
        if (!node.is_integer()) return wrong_type(node, key, EXPECTED);
        const std::int64_t value = node.as_integer()->get();
        // The range is tested on the 64-bit value, before narrowing; a cast alone would turn 256
        // into 0 and -1 into 255.
        if (value < 0 || value > 255)
            return fail(node.source().begin, "invalid value for `" + key + "`: found " + describe(node) +
                                                 ", expected " + std::string(EXPECTED));
        out = static_cast<std::uint8_t>(value);
        return true;
    }

    // Collects into a local and assigns only when all elements have passed, so a bad element
    // leaves `out` as it was. An empty array is valid and clears the default.
    bool read_list(const toml::node& node, const std::string& key, std::vector<std::string>& out) {
        const toml::array* array = node.as_array();
        if (!array) return wrong_type(node, key, "an array of strings");
        std::vector<std::string> values;
        values.reserve(array->size());
        for (std::size_t i = 0; i < array->size(); ++i) {
            const toml::node& element = *array->get(i);
            // The message names the element by its zero-based index, such as `exclude[1]` for the
            // second one, and points at the element itself.
            if (!element.is_string()) return wrong_type(element, key + "[" + std::to_string(i) + "]", "a string");
            values.push_back(element.as_string()->get());
        }
        out = std::move(values);
        return true;
    }

    bool read_optional_list(const toml::table& table, std::string_view name, const std::string& key,
                            std::vector<std::string>& out) {
        const toml::node* node = table.get(name);
        // A missing key counts as success and leaves `out` untouched; this is how the defaults
        // survive.
        return !node || read_list(*node, key, out);
    }

    // Accepts both `[[entry_rules]]` blocks and an array of inline tables, as both parse to an
    // array of tables. As in read_list, `out` changes only after the last rule has passed.
    bool read_entry_rules(const toml::node& node, const std::string& key, std::vector<EntryRule>& out) {
        const toml::array* array = node.as_array();
        if (!array) return wrong_type(node, key, "an array of struct EntryRule");
        std::vector<EntryRule> rules;
        for (std::size_t i = 0; i < array->size(); ++i) {
            const std::string rule_key = key + "[" + std::to_string(i) + "]";
            const toml::node& element = *array->get(i);
            const toml::table* table = element.as_table();
            if (!table) return wrong_type(element, rule_key, "struct EntryRule");
            EntryRule rule;
            const toml::node* code = table->get("code");
            // `code` is the one required field. A missing key has no position of its own, so the
            // error points at the start of the rule.
            if (!code)
                return fail(element.source().begin,
                            "invalid value for `" + rule_key + "`: missing field `code`, required in struct EntryRule");
            if (!code->is_string()) return wrong_type(*code, rule_key + ".code", "a string");
            rule.code = code->as_string()->get();
            // When absent, the optional stays disengaged, which keeps "no description" apart from
            // an empty one.
            if (const toml::node* description = table->get("description")) {
                if (!description->is_string()) return wrong_type(*description, rule_key + ".description", "a string");
                rule.description = description->as_string()->get();
            }
            if (!read_optional_list(*table, "names", rule_key + ".names", rule.names)) return false;
            if (!read_optional_list(*table, "decorators", rule_key + ".decorators", rule.decorators)) return false;
            if (!read_optional_list(*table, "paths", rule_key + ".paths", rule.paths)) return false;
            rules.push_back(std::move(rule));
        }
        out = std::move(rules);
        return true;
    }

    std::string_view document_;
    std::optional<Error> error_;
};

}  // namespace

namespace {

// The parser reports faults by throwing; both handlers turn that into an Error so that no parser
// exception reaches the callers. parse_error must be caught first, being itself a std::exception,
// or its source position would be lost.
Result<toml::table> parse_document(std::string_view document) {
    try {
        return toml::parse(document);
    } catch (const toml::parse_error& e) {
        return Error(located(document, e.source().begin, e.description()));
    } catch (const std::exception& e) {
        return Error("TOML parse error: " + std::string(e.what()));
    }
}

// Must name the same keys that read_section and read_ci_keys read. A setting added there but not
// here would take effect and still be reported as unknown.
constexpr std::string_view SECTION_KEYS[] = {"min_confidence", "exclude",     "ignore_names",     "entry_modules",
                                             "keep_public",    "ignore",      "entry_names",      "entry_decorators",
                                             "entry_rules",    "alembic_paths", "python_paths", "production", "test_paths",
                                             // for CI use
                                             "fail_on_findings", "baseline"};
// The same rule holds between this list and the fields read_entry_rules looks up.
constexpr std::string_view RULE_KEYS[] = {"code", "description", "names", "decorators", "paths"};

// N is deduced from the array, so a key can be added to either list without updating a count. The
// comparison is exact, case included.
template <std::size_t N>
bool is_one_of(std::string_view key, const std::string_view (&known)[N]) {
    for (std::string_view k : known) {
        if (k == key) return true;
    }
    return false;
}

/// A warning for every key of `section` (named `prefix...` in messages) that no setting
/// has: a misspelt key would otherwise be dropped without a word.
void warn_unknown_keys(const toml::table& section, const std::string& prefix, bool top_level,
                       std::vector<std::string>& warnings) {
    for (const auto& [key, value] : section) {
        const std::string_view name = key.str();
        // At the top level `tool` is the container of tool sections and no misspelt setting.
        // Inside tool.vestigo the same name has no such role and is reported.
        if (top_level && name == "tool") continue;
        if (!is_one_of(name, SECTION_KEYS)) {
            warnings.push_back("unknown setting `" + prefix + std::string(name) + "`");
            continue;
        }
        // Entry rules are the only setting whose own keys are checked too. A misspelt `name` in
        // the first rule is reported as `tool.vestigo.entry_rules[0].name` when the section is the
        // chosen one.
        if (name != "entry_rules" || !value.is_array()) continue;
        const toml::array& rules = *value.as_array();
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const toml::table* rule = rules.get(i)->as_table();
            if (rule == nullptr) continue;
            for (const auto& [rule_key, rule_value] : *rule) {
                if (!is_one_of(rule_key.str(), RULE_KEYS)) {
                    warnings.push_back("unknown setting `" + prefix + "entry_rules[" + std::to_string(i) + "]." +
                                       std::string(rule_key.str()) + "`");
                }
            }
        }
    }
}

}  // namespace

Result<bool> has_vestigo_table(std::string_view document) {
    Result<toml::table> parsed = parse_document(document);
    if (!parsed.ok()) return std::move(parsed).error();
    const toml::node* tool = parsed.value().get("tool");
    // Only presence counts, not type: `vestigo = 3` under [tool] gives true, and
    // settings_from_toml then fails on it with a proper message. A `tool` that is no table gives
    // false here instead of an error.
    return tool != nullptr && tool->is_table() && tool->as_table()->get("vestigo") != nullptr;
}

Result<Settings> settings_from_toml(std::string_view document, std::vector<std::string>* warnings) {
    Result<toml::table> parsed = parse_document(document);
    if (!parsed.ok()) return std::move(parsed).error();
    const toml::table& root = parsed.value();

    // Every key of the FileConfig record is checked, also those of the section not chosen.
    Reader reader(document);
    // Stays null when the document has no tool.vestigo entry, which later selects the top-level
    // keys.
    const toml::table* vestigo = nullptr;
    if (const toml::node* tool = root.get("tool")) {
        const toml::table* tool_table = tool->as_table();
        if (!tool_table) {
            (void)reader.wrong_type(*tool, "tool", "struct ToolSection");
            return *reader.take_error();
        }
        if (const toml::node* section = tool_table->get("vestigo")) {
            vestigo = section->as_table();
            if (!vestigo) {
                (void)reader.wrong_type(*section, "tool.vestigo", "struct VestigoSection");
                return *reader.take_error();
            }
        }
    }
    // Read even when the section will win, so a top-level value of the wrong type fails the load,
    // and does so before any fault inside the section is seen.
    Settings top_level;
    if (!reader.read_section(root, "", top_level)) return *reader.take_error();
    if (!vestigo) {
        if (warnings != nullptr) warn_unknown_keys(root, "", /*top_level=*/true, *warnings);
        return top_level;
    }
    // Starts again from the defaults, not from `top_level`: with `min_confidence = 90` at top
    // level and an empty [tool.vestigo] table, the result is 70.
    Settings from_section;
    if (!reader.read_section(*vestigo, "tool.vestigo.", from_section)) return *reader.take_error();
    if (warnings != nullptr) warn_unknown_keys(*vestigo, "tool.vestigo.", /*top_level=*/false, *warnings);
    return from_section;
}

}  // namespace vestigo
