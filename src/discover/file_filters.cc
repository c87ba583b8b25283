#include "discover/file_filters.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/file_system.h"
#include "base/limits.h"
#include "match/wildcard.h"

namespace vestigo::discover {
namespace {

void strip_suffixes(std::string& s, std::string_view suffix) {
    while (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
        s.resize(s.size() - suffix.size());
    }
}

/// Whether `part` (one or more whole components) occurs in the "/"-separated `rel`: "gen"
/// is in "a/gen/x.py" and "gen", not in "agenda/x.py" or "a/gen.py".
bool has_components(std::string_view rel, std::string_view part) {
    if (part.empty()) return false;
    // A hit inside a longer name is no verdict, so the search goes on one byte later: for "gen" in
    // "agenda/gen/x.py" the hit at 1 fails and the one at 7 counts.
    for (std::size_t at = rel.find(part); at != std::string_view::npos; at = rel.find(part, at + 1)) {
        const std::size_t end = at + part.size();
        const bool starts = at == 0 || rel[at - 1] == '/';
        const bool ends = end == rel.size() || rel[end] == '/' || part.back() == '/';
        if (starts && ends) return true;
    }
    return false;
}

bool excluded_by(const std::string& pattern, std::string_view rel_text, std::string_view full_text) {
    if (wildcard_match(pattern, rel_text) || wildcard_match(pattern, full_text)) return true;
    if (pattern.compare(0, 3, "**/") != 0) return false;
    const std::string rest = pattern.substr(3);
    std::string folder = rest;
    strip_suffixes(folder, "/**");
    strip_suffixes(folder, "/**/");
    if (folder.empty() || has_components(rel_text, folder)) return true;  // "**/" takes everything
    std::string name = rest;
    strip_suffixes(name, "/");
    strip_suffixes(name, "**");
    strip_suffixes(name, "/");
    return has_components(rel_text, name);
}

}  // namespace

bool has_py_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, so ".py" itself is no Python file.
    if (dot == std::string_view::npos || dot == 0) return false;
    return name.substr(dot + 1) == "py";
}

bool is_skipped_name(std::string_view c) {
    // Switching on the length spares most names any comparison. A new name must go under the case
    // of its own length or it never matches.
    switch (c.size()) {
        case 3: return c == "env";
        case 4: return c == "venv" || c == ".env" || c == ".git" || c == "dist" || c == ".tox";
        case 5: return c == ".venv" || c == "build";
        case 6: return c == "target";
        case 11: return c == "__pycache__" || c == ".mypy_cache" || c == ".ruff_cache";
        case 12: return c == "node_modules";
        case 13: return c == "site-packages" || c == ".pytest_cache";
        default: return false;
    }
}

bool has_skipped_component(std::string_view rel) {
    while (true) {
        const std::size_t slash = rel.find('/');
        // Without a slash, `substr` takes the whole rest, so the last component is tested too.
        if (is_skipped_name(rel.substr(0, slash))) return true;
        if (slash == std::string_view::npos) return false;
        rel.remove_prefix(slash + 1);
    }
}

bool is_excluded(const std::vector<std::string>& patterns, std::string_view rel_text,
                 std::string_view full_text) {
    for (const std::string& p : patterns) {
        if (excluded_by(p, rel_text, full_text)) return true;
    }
    return false;
}

Result<bool> is_safe_file_at(int dir_fd, const std::string& name, bool* is_link, bool* is_other, std::uint64_t* bytes) {
    struct stat st;
    // Without AT_SYMLINK_NOFOLLOW a link would be reported as its target. On failure the
    // out-parameters stay unset.
    if (::fstatat(dir_fd < 0 ? AT_FDCWD : dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Error(system_reason(errno));
    }
    *is_link = S_ISLNK(st.st_mode);
    if (is_other != nullptr) *is_other = !S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode);
    if (bytes != nullptr) *bytes = static_cast<std::uint64_t>(st.st_size);
    // False with both flags clear therefore means a regular file over the limit.
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= MAX_FILE_BYTES;
}

Result<bool> is_safe_file(const std::string& path) {
    bool is_link = false;
    return is_safe_file_at(-1, path, &is_link);
}

bool path_less(std::string_view a, std::string_view b) {
    // Byte order with "/" ranked below every other byte is exactly component order.
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Skip the common run eight bytes at a time; paths share long prefixes.
    while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
    for (; i < n; ++i) {
        if (a[i] == b[i]) continue;
        if (a[i] == '/') return true;
        if (b[i] == '/') return false;
        // Compared unsigned, so that UTF-8 bytes from 0x80 up sort after ASCII even where char is
        // signed.
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    // Equal paths give false, as std::sort requires of a strict order.
    return a.size() < b.size();
}

}  // namespace vestigo::discover
