// Relative paths and module names of loaded files. Kept apart from load_module so that
// code needing only names does not pull in the parser.

#include <vector>

#include "analysis/source_module.h"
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

}  // namespace

std::string relative_path_text(const std::filesystem::path& root, const std::filesystem::path& path) {
    std::string text = to_utf8_lossy(strip_root(root, path).native());
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

std::string module_name_for(const std::filesystem::path& root, const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& component : strip_root(root, path)) {
        const std::string& name = component.native();
        if (name.empty() || name == "." || name == ".." || name == "/") continue;
        parts.push_back(to_utf8_lossy(name));
    }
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

}  // namespace vestigo
