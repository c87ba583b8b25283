#include "fix/orphaned_imports.h"

#include <algorithm>
#include <optional>
#include <span>
#include <variant>

#include "fix/removal_edits.h"
#include "python/ast.h"
#include "python/parser.h"

namespace vestigo {
namespace {

bool is_word_byte(unsigned char c) {
    // Bytes of non-ASCII letters count as word bytes: a name is never split inside one.
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

// How often `name` stands in `text` as a whole word.
std::size_t word_count(std::string_view text, std::string_view name) {
    std::size_t count = 0;
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const bool open = at == 0 || !is_word_byte(static_cast<unsigned char>(text[at - 1]));
        const std::size_t end = at + name.size();
        const bool close = end == text.size() || !is_word_byte(static_cast<unsigned char>(text[end]));
        if (open && close) ++count;
    }
    return count;
}

// The name an alias binds: `as` name, else the whole name of `from x import name`, else
// the first part of `import a.b.c`.
std::string_view bound_name(const py::ast::Alias& alias, bool from_import) {
    if (!alias.asname.empty()) return alias.asname;
    if (from_import) return alias.name;
    return alias.name.substr(0, alias.name.find('.'));
}

struct Cut {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// The whole lines of a statement that has them to itself: from its line's start to past
// its line break, a trailing comment included. Nothing when it shares a line.
std::optional<Cut> whole_lines(std::string_view text, const py::ast::Stmt& stmt) {
    std::uint32_t start = stmt.start;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t')) --start;
    if (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') return std::nullopt;
    std::size_t end = stmt.end;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    if (end < text.size() && text[end] == '#') {
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    }
    if (end < text.size()) {
        if (text[end] == '\r') {
            ++end;
            if (end < text.size() && text[end] == '\n') ++end;
        } else if (text[end] == '\n') {
            ++end;
        } else {
            return std::nullopt;  // a ";" and another statement follow
        }
    }
    return Cut{start, static_cast<std::uint32_t>(end)};
}

}  // namespace

ImportTidying remove_orphaned_imports(std::string_view before, std::string_view after, std::string_view path,
                                      const CrossFileUses& uses) {
    ImportTidying result{std::string(after), {}};
    py::ParseResult parsed = py::parse_module(after);
    const auto* module = std::get_if<py::ParsedModule>(&parsed);
    if (!module) return result;
    const bool package_init = path == "__init__.py" || path.ends_with("/__init__.py");

    // The module-level imports and how often each bound name is written inside them: the
    // cuts never touch these statements, so the count is the same before and after.
    struct Statement {
        const py::ast::Stmt* stmt;
        std::span<py::ast::Alias* const> aliases;
        bool from_import;
    };
    std::vector<Statement> statements;
    for (const py::ast::Stmt* stmt : module->module().body) {
        if (const auto* imp = stmt->as_if<py::ast::Import>()) {
            statements.push_back({stmt, {imp->names.begin(), imp->names.end()}, false});
        } else if (const auto* from = stmt->as_if<py::ast::ImportFrom>()) {
            if (from->level == 0 && from->module == "__future__") continue;
            statements.push_back({stmt, {from->names.begin(), from->names.end()}, true});
        }
    }
    const auto in_imports = [&](std::string_view name) {
        std::size_t count = 0;
        for (const Statement& s : statements) count += word_count(after.substr(s.stmt->start, s.stmt->end - s.stmt->start), name);
        return count;
    };
    const auto orphaned = [&](std::string_view name) {
        if (name == "*" || name.empty()) return false;
        const std::size_t imported = in_imports(name);
        if (word_count(after, name) != imported || word_count(before, name) <= imported) return false;
        if (uses.imported_elsewhere(path, name)) return false;
        return !(package_init && uses.named_elsewhere(path, name));
    };

    std::vector<Cut> cuts;
    for (const Statement& s : statements) {
        const std::size_t n = s.aliases.size();
        std::vector<bool> gone(n);
        std::size_t going = 0;
        for (std::size_t i = 0; i < n; ++i) {
            gone[i] = orphaned(bound_name(*s.aliases[i], s.from_import));
            going += gone[i];
        }
        if (going == 0) continue;
        if (going == n) {
            const std::optional<Cut> lines = whole_lines(after, *s.stmt);
            if (!lines) continue;
            cuts.push_back(*lines);
        } else {
            // Each run of names that go is cut with the separator that follows it, or, for
            // a run at the end, with the one before it, so the names that stay keep their
            // layout.
            for (std::size_t i = 0; i < n;) {
                if (!gone[i]) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j + 1 < n && gone[j + 1]) ++j;
                if (j + 1 < n) {
                    cuts.push_back({s.aliases[i]->start, s.aliases[j + 1]->start});
                } else {
                    cuts.push_back({s.aliases[i - 1]->end, s.aliases[j]->end});
                }
                i = j + 1;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (gone[i]) result.names.emplace_back(bound_name(*s.aliases[i], s.from_import));
        }
    }
    if (cuts.empty()) return result;
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.start > b.start; });
    std::string text(after);
    for (const Cut& cut : cuts) text.erase(cut.start, cut.end - cut.start);
    // Only the blank lines that a cut leaves beside where it was are tidied; the rest of
    // the file stays byte for byte.
    std::vector<ByteSpan> near;
    std::uint32_t removed_before = 0;
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        const std::uint32_t at = it->start - removed_before;
        near.push_back({at, at});
        removed_before += it->end - it->start;
    }
    tidy_blank_lines(text, std::nullopt, near);
    if (!parses_as_python(text)) return {std::string(after), {}};
    result.text = std::move(text);
    return result;
}

}  // namespace vestigo
