#include "fix/safe_write.h"

#include <system_error>

namespace vestigo {
namespace fs = std::filesystem;

namespace {

/// Splits a finding path on "/" and "\\" (both may appear in paths from other systems).
template <class Fn>
void for_each_component(std::string_view path, Fn&& fn) {
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find_first_of("/\\", begin);
        if (end == std::string_view::npos) end = path.size();
        fn(path.substr(begin, end - begin));
        begin = end + 1;
    }
}

}  // namespace

fs::path canonical_or_self(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    return ec ? path : canonical;
}

bool is_safe_relative_path(std::string_view finding_path) {
    if (finding_path.empty()) return false;
    if (finding_path.front() == '/' || finding_path.front() == '\\') return false;
    if (finding_path.find('\0') != std::string_view::npos) return false;
    if (fs::path(std::string(finding_path)).is_absolute()) return false;
    bool safe = true;
    bool first = true;
    for_each_component(finding_path, [&](std::string_view component) {
        if (component == "..") safe = false;
        // A drive ("C:") or share prefix only means something on Windows, but a path that
        // carries one was produced there and does not name a file below this root.
        if (first && component.size() == 2 && component[1] == ':' &&
            ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z')))
            safe = false;
        first = false;
    });
    return safe;
}

fs::path join_within_canonical_root(const fs::path& canonical_root, std::string_view finding_path) {
    fs::path joined = canonical_root;
    for_each_component(finding_path, [&](std::string_view component) {
        if (!component.empty() && component != ".") joined /= fs::path(std::string(component));
    });
    return joined;
}

}  // namespace vestigo
