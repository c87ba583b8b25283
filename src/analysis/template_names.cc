#include "analysis/template_names.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "discover/file_filters.h"
#include "discover/ignore_stack.h"

namespace vestigo {
namespace {

using namespace std::string_view_literals;

constexpr RuleInfo TEMPLATE_NAMES{"EP036", "template-names",
                                  "Names used inside the tags of templates (`{{ task.get_progress }}`) below "
                                  "`templates/` or `jinja2/` folders, in projects that use a template engine."};

constexpr std::array ENGINES{"django"sv, "jinja2"sv, "flask"sv, "quart"sv, "mako"sv, "fastapi"sv, "starlette"sv};

constexpr std::array TEMPLATE_FOLDERS{"templates"sv, "jinja2"sv};
constexpr std::array TEMPLATE_EXTENSIONS{
    ".html"sv, ".htm"sv, ".txt"sv, ".xml"sv, ".j2"sv, ".jinja"sv, ".jinja2"sv, ".jj2"sv,
    ".tmpl"sv, ".tpl"sv, ".mako"sv, ".rst"sv, ".md"sv, ".json"sv, ".js"sv, ".css"sv, ".svg"sv, ".csv"sv,
};
// Generous bounds: a template is a few KiB; a tree with more is not one a framework renders
// file by file, and reading it whole would cost more than the names are worth.
constexpr std::size_t MAX_TEMPLATES = 20000;
constexpr int MAX_DEPTH = 64;

bool identifier_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool identifier_char(char c) { return identifier_start(c) || (c >= '0' && c <= '9'); }

bool template_file(std::string_view name) {
    return std::any_of(TEMPLATE_EXTENSIONS.begin(), TEMPLATE_EXTENSIONS.end(),
                       [&](std::string_view extension) { return name.ends_with(extension); });
}

// Reads every template at and below one templates folder.
struct Walk {
    std::vector<std::string>& names;
    std::size_t files = 0;

    void folder(const std::filesystem::path& path, int depth) {
        if (depth > MAX_DEPTH) return;
        std::error_code ec;
        std::filesystem::directory_iterator it(path, std::filesystem::directory_options::skip_permission_denied, ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (files >= MAX_TEMPLATES) return;
            const std::string name = it->path().filename().string();
            // The listing's own entry types, where the system gives them, spare a status
            // call per entry.
            std::error_code status_ec;
            if (it->is_symlink(status_ec) || status_ec) continue;
            if (it->is_directory(status_ec) && !status_ec) {
                if (!name.starts_with('.') && !discover::is_skipped_name(name)) folder(it->path(), depth + 1);
            } else if (template_file(name) && it->is_regular_file(status_ec) && !status_ec) {
                ++files;
                identifiers_in_template(discover::read_small_file_at(-1, it->path().string()), names);
            }
        }
    }
};

}  // namespace

const RuleInfo& template_names_rule() { return TEMPLATE_NAMES; }

std::span<const std::string_view> template_engines() { return ENGINES; }

void identifiers_in_template(std::string_view text, std::vector<std::string>& names) {
    std::size_t at = 0;
    while (at + 1 < text.size()) {
        std::string_view close;
        const std::size_t open = text.find_first_of("{$", at);
        if (open == std::string_view::npos || open + 1 >= text.size()) return;
        const char next = text[open + 1];
        if (text[open] == '{' && next == '{') {
            close = "}}";
        } else if (text[open] == '{' && next == '%') {
            close = "%}";
        } else if (text[open] == '$' && next == '{') {
            close = "}";
        } else {
            at = open + 1;
            continue;
        }
        const std::size_t start = open + 2;
        const std::size_t end = std::min(text.find(close, start), text.size());
        const std::string_view tag = text.substr(start, end - start);
        // Identifiers only: quoted text inside a tag is a literal (a URL name, a format),
        // except that a name may be called through a string too rarely to count.
        char quote = 0;
        for (std::size_t k = 0; k < tag.size();) {
            const char c = tag[k];
            if (quote != 0) {
                if (c == quote) quote = 0;
                ++k;
            } else if (c == '\'' || c == '"') {
                quote = c;
                ++k;
            } else if (identifier_start(c) && (k == 0 || !identifier_char(tag[k - 1]))) {
                std::size_t stop = k + 1;
                while (stop < tag.size() && identifier_char(tag[stop])) ++stop;
                names.emplace_back(tag.substr(k, stop - k));
                k = stop;
            } else {
                ++k;
            }
        }
        at = end == text.size() ? end : end + close.size();
    }
}

std::span<const std::string_view> template_folder_names() { return TEMPLATE_FOLDERS; }

std::vector<std::string> names_in_templates(const std::filesystem::path& root, const std::vector<std::string>& folders) {
    std::vector<std::string> names;
    Walk walk{names};
    // The walk lists folders depth first, so a templates folder inside another comes right
    // after it, and is read with it.
    const std::string* outer = nullptr;
    for (const std::string& folder : folders) {
        if (outer != nullptr && folder.starts_with(*outer) && folder.size() > outer->size() &&
            folder[outer->size()] == '/') {
            continue;
        }
        outer = &folder;
        walk.folder(root / folder, 0);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace vestigo
