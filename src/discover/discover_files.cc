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
    std::vector<std::filesystem::path> out;
    Status walked = discover_each(root, settings, warnings,
                                  [&](std::filesystem::path&& path, std::uint64_t) { out.push_back(std::move(path)); });
    if (!walked.ok()) return std::move(walked).error();
    return out;
}

Status discover_each(const std::filesystem::path& root, const Settings& settings, std::FILE* warnings,
                     const FoundFile& found, const std::function<void()>& no_more_files) {
    const std::string& root_text = root.native();
    std::size_t count = 0;
    std::uint32_t oversized = 0;
    std::uint32_t links = 0;
    std::uint32_t others = 0;  // FIFOs, sockets and devices with a Python file's name
    bool limit_reached = false;
    discover::WalkOptions options;
    options.keep_file_name = discover::has_py_extension;
    // Nothing below a skipped folder is kept; such folders are still walked, for the links
    // they hold, but after their siblings, so that a large installed environment in the
    // middle of a tree does not hold back the files after it.
    options.defer_folder = discover::is_skipped_name;
    options.visit_files_below_deferred = false;
    std::size_t in_skipped_folders = 0;
    options.dropped_below_deferred = &in_skipped_folders;
    // What is left of the walk then is counting links in skipped folders, which the
    // caller's files need not wait for.
    if (no_more_files) options.files_done = no_more_files;
    std::string full;
    // The walk visits each folder's entries in byte order of their names, so the files
    // come in sorted order and the limit keeps the first ones in that order.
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
        bool is_other = false;
        std::uint64_t bytes = 0;
        Result<bool> safe = entry.dir_fd >= 0
                                ? discover::is_safe_file_at(entry.dir_fd, std::string(entry.name), &is_link, &is_other,
                                                            &bytes)
                                : discover::is_safe_file_at(-1, full, &is_link, &is_other, &bytes);
        if (!safe.ok()) return true;  // metadata unreadable: dropped without a count
        if (!safe.value()) {
            ++(is_link ? links : is_other ? others : oversized);
            return true;
        }
        found(std::filesystem::path(full), bytes);
        if (++count == MAX_FILES) {
            limit_reached = true;
            if (no_more_files) no_more_files();
            return false;
        }
        return true;
    };
    Status walked = discover::walk(root_text, options, visit);
    if (!walked.ok()) return walked;
    if (limit_reached) {
        std::fprintf(warnings, "warning: reached max file limit (%zu); remaining files skipped\n", MAX_FILES);
    }
    if (oversized != 0) {
        std::fprintf(warnings, "warning: skipped %u oversized Python file(s) (>%llu bytes)\n", oversized,
                     static_cast<unsigned long long>(MAX_FILE_BYTES));
    }
    if (links != 0) std::fprintf(warnings, "warning: skipped %u symlink path(s)\n", links);
    if (others != 0) {
        std::fprintf(warnings, "warning: skipped %u Python path(s) that are not regular files (FIFOs, sockets, devices)\n",
                     others);
    }
    if (in_skipped_folders != 0) {
        std::fprintf(warnings,
                     "warning: left out %zu Python file(s) in tool and environment folders (build, dist, venv, ...)\n",
                     in_skipped_folders);
    }
    return ok_status();
}

}  // namespace vestigo
