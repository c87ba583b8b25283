#include "python/module_name.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "base/utf8.h"

namespace vestigo {
namespace {

// The part of `path` below `root`, compared component by component, or the whole path
// when `root` is not a leading part of it. A path equal to the root means the root is a
// single file: its own name stands in, so findings and fixes can name the file.
std::filesystem::path strip_root(const std::filesystem::path& root, const std::filesystem::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        // A trailing separator on the root shows up as an empty last component.
        if (r->empty() && std::next(r) == root.end()) break;
        if (p == path.end() || *r != *p) return path;
    }
    std::filesystem::path rest;
    for (; p != path.end(); ++p) rest /= *p;
    if (rest.empty() || rest == ".") return path.filename();
    return rest;
}

// The part of `path` below `root` where `path` is `root` joined with it as the walk joins
// them: a "/" unless the root ends in one, then names none of which is empty, "." or "..".
// Nothing otherwise. For such paths this is what strip_root() gives, without taking the
// paths apart component by component, which cost more than the rest of naming a file.
std::optional<std::string_view> joined_rest(const std::filesystem::path& root, const std::filesystem::path& path) {
    const std::string& r = root.native();
    const std::string& p = path.native();
    if (r.empty() || p.size() <= r.size() || p.compare(0, r.size(), r) != 0) return std::nullopt;
    std::size_t at = r.size();
    if (r.back() != '/') {
        if (p[at] != '/') return std::nullopt;
        ++at;
    }
    const std::string_view rest = std::string_view(p).substr(at);
    for (std::size_t start = 0;;) {
        const std::size_t slash = rest.find('/', start);
        const std::string_view name = rest.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (name.empty() || name == "." || name == "..") return std::nullopt;
        if (slash == std::string_view::npos) return rest;
        start = slash + 1;
    }
}

// The module name of the names in `parts`, each as it stands in the path.
std::string join_module_name(std::vector<std::string>& parts) {
    if (!parts.empty()) {
        std::string& last = parts.back();
        if (last.size() >= 3 && last.compare(last.size() - 3, 3, ".py") == 0) last.resize(last.size() - 3);
        if (last == "__init__") parts.pop_back();
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '.';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string relative_path_text(const std::filesystem::path& root, const std::filesystem::path& path) {
    const std::optional<std::string_view> rest = joined_rest(root, path);
    std::string text = to_utf8_lossy(rest ? std::string(*rest) : strip_root(root, path).native());
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

std::string module_name_for(const std::filesystem::path& root, const std::filesystem::path& path) {
    std::vector<std::string> parts;
    if (const std::optional<std::string_view> rest = joined_rest(root, path)) {
        for (std::size_t start = 0;;) {
            const std::size_t slash = rest->find('/', start);
            parts.push_back(to_utf8_lossy(rest->substr(start, slash == std::string_view::npos ? slash : slash - start)));
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        return join_module_name(parts);
    }
    for (const auto& component : strip_root(root, path)) {
        const std::string& name = component.native();
        if (name.empty() || name == "." || name == ".." || name == "/") continue;
        parts.push_back(to_utf8_lossy(name));
    }
    return join_module_name(parts);
}

}  // namespace vestigo
