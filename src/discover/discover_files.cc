#include "discover/discover_files.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "base/file_system.h"
#include "base/limits.h"
#include "base/utf8.h"
#include "discover/file_filters.h"
#include "discover/walker.h"

namespace vestigo {

using discover::EntryKind;
using discover::WalkEntry;

Result<std::vector<std::filesystem::path>> discover_files(const std::filesystem::path& root,
                                                          const Settings& settings) {
    return discover_files(root, settings, stderr);
}

Result<std::vector<std::filesystem::path>> discover_files(const std::filesystem::path& root,
                                                          const Settings& settings,
                                                          std::FILE* warnings) {
    const std::string& root_text = root.native();
    // Accepted paths, back to back in one buffer: far fewer allocations than one string each.
    std::string found_text;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;  // offset, length
    std::uint32_t oversized = 0;
    std::uint32_t links = 0;
    bool limit_reached = false;

    discover::WalkOptions options;
    options.keep_file_name = discover::has_py_extension;

    std::string full;
    const auto visit = [&](const WalkEntry& entry) {
        if (entry.kind == EntryKind::Symlink) {
            ++links;
            return true;
        }
        if (entry.kind == EntryKind::Directory) return true;
        if (!discover::has_py_extension(entry.name)) return true;
        if (discover::has_skipped_component(entry.rel)) return true;

        // The path exactly as the walk produced it: the root joined with the part below it.
        full = root_text;
        if (!entry.rel.empty()) {
            if (!full.empty() && full.back() != '/') full += '/';
            full += entry.rel;
        }
        if (!settings.exclude.empty() &&
            discover::is_excluded(settings.exclude, to_utf8_lossy(entry.rel), to_utf8_lossy(full))) {
            return true;
        }
        bool is_link = false;
        Result<bool> safe = entry.dir_fd >= 0
                                ? discover::is_safe_file_at(entry.dir_fd, std::string(entry.name), &is_link)
                                : discover::is_safe_file_at(-1, full, &is_link);
        if (!safe.ok()) return true;  // metadata unreadable: dropped without a count
        if (!safe.value()) {
            ++(is_link ? links : oversized);
            return true;
        }
        found.emplace_back(static_cast<std::uint32_t>(found_text.size()), static_cast<std::uint32_t>(full.size()));
        found_text += full;
        if (found.size() == MAX_FILES) {
            limit_reached = true;
            return false;
        }
        return true;
    };

    Status walked = discover::walk(root_text, options, visit);
    if (!walked.ok()) return std::move(walked).error();

    if (limit_reached) {
        std::fprintf(warnings, "warning: reached max file limit (%zu); remaining files skipped\n", MAX_FILES);
    }
    if (oversized != 0) {
        std::fprintf(warnings, "warning: skipped %u oversized Python file(s) (>%llu bytes)\n", oversized,
                     static_cast<unsigned long long>(MAX_FILE_BYTES));
    }
    if (links != 0) std::fprintf(warnings, "warning: skipped %u symlink path(s)\n", links);

    // Every path starts with the same root text, so only what follows it decides.
    const std::size_t skip = root_text.size();
    const auto tail = [&](const std::pair<std::uint32_t, std::uint32_t>& f) {
        const std::string_view p(found_text.data() + f.first, f.second);
        return p.substr(std::min(skip, p.size()));
    };
    std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return discover::path_less(tail(a), tail(b)); });
    std::vector<std::filesystem::path> out;
    out.reserve(found.size());
    for (const auto& f : found) out.emplace_back(std::string_view(found_text.data() + f.first, f.second));
    return out;
}

}  // namespace vestigo
