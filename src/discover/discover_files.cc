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
                     const FoundFile& found, const std::function<void()>& no_more_files, LeftOutFiles* left_out,
                     NamedFolders* named_folders) {
    const std::string& root_text = root.native();
    std::size_t count = 0;
    std::uint32_t oversized = 0;
    std::uint32_t links = 0;
    std::uint32_t others = 0;  // FIFOs, sockets and devices with a Python file's name
    bool limit_reached = false;
    // The caller hears once that no more files come: at the limit, or when the walk is
    // left with the skipped folders only.
    bool files_done = false;
    const auto no_more = [&] {
        if (files_done) return;
        files_done = true;
        if (no_more_files) no_more_files();
    };
    std::string full;
    // The path exactly as the walk produced it: the root joined with the part below it.
    const auto full_path = [&](std::string_view rel) -> const std::string& {
        full = root_text;
        if (!rel.empty()) {
            if (!full.empty() && full.back() != '/') full += '/';
            full += rel;
        }
        return full;
    };
    const auto excluded = [&](std::string_view rel) {
        return !settings.exclude.empty() &&
               discover::is_excluded(settings.exclude, to_utf8_lossy(rel), to_utf8_lossy(full_path(rel)));
    };
    const auto leave_out = [&](std::string_view rel, const char* why) {
        if (left_out != nullptr) left_out->files.push_back({std::string(rel), why});
    };
    std::vector<LeftOutFiles::File> unreadable_folders;
    discover::WalkOptions options;
    options.keep_file_name = discover::has_py_extension;
    // Nothing below a skipped folder is kept; such folders are still walked, for the links
    // they hold, but after their siblings, so that a large installed environment in the
    // middle of a tree does not hold back the files after it.
    options.defer_folder = discover::is_skipped_name;
    options.visit_files_below_deferred = false;
    std::size_t in_skipped_folders = 0;
    options.dropped_below_deferred = &in_skipped_folders;
    if (left_out != nullptr) {
        options.dropped_file = [&](std::string_view rel) {
            if (!excluded(rel)) leave_out(rel, "in a skipped folder");
        };
    }
    // One folder that cannot be read (a cache folder of another user, say) leaves the rest
    // of the tree worth analysing; it is named in a warning.
    options.unreadable_folder = [&](std::string_view rel, std::string_view reason) {
        unreadable_folders.push_back({std::string(rel), std::string(reason)});
    };
    // What is left of the walk then is counting links in skipped folders, which the
    // caller's files need not wait for.
    options.files_done = no_more;
    // The walk visits each folder's entries in byte order of their names, so the files
    // come in sorted order and the limit keeps the first ones in that order.
    const auto visit = [&](const WalkEntry& entry) {
        if (entry.kind == EntryKind::Symlink) {
            ++links;
            if (left_out != nullptr && discover::has_py_extension(entry.name) && !excluded(entry.rel))
                leave_out(entry.rel, "a symbolic link");
            return true;
        }
        if (entry.kind == EntryKind::Directory) {
            if (named_folders != nullptr && !files_done &&
                std::find(named_folders->names.begin(), named_folders->names.end(), entry.name) !=
                    named_folders->names.end() &&
                !discover::has_skipped_component(entry.rel)) {
                named_folders->found.emplace_back(entry.rel);
            }
            return true;
        }
        if (!discover::has_py_extension(entry.name)) return true;
        if (discover::has_skipped_component(entry.rel)) {
            leave_out(entry.rel, "in a skipped folder");
            return true;
        }
        if (excluded(entry.rel)) return true;
        if (limit_reached) {  // only a caller that wants to know what was left out walks on
            leave_out(entry.rel, "past the file limit");
            return true;
        }
        bool is_link = false;
        bool is_other = false;
        std::uint64_t bytes = 0;
        Result<bool> safe = entry.dir_fd >= 0
                                ? discover::is_safe_file_at(entry.dir_fd, std::string(entry.name), &is_link, &is_other,
                                                            &bytes)
                                : discover::is_safe_file_at(-1, full_path(entry.rel), &is_link, &is_other, &bytes);
        if (!safe.ok()) {  // metadata unreadable: dropped without a count
            leave_out(entry.rel, "its metadata could not be read");
            return true;
        }
        if (!safe.value()) {
            ++(is_link ? links : is_other ? others : oversized);
            leave_out(entry.rel, is_link ? "a symbolic link" : is_other ? "not a regular file" : "over the size limit");
            return true;
        }
        found(std::filesystem::path(full_path(entry.rel)), bytes);
        if (++count == MAX_FILES) {
            limit_reached = true;
            no_more();
            return left_out != nullptr;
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
    if (!unreadable_folders.empty()) {
        // Skipped folders are walked after their siblings; the names come in path order.
        std::sort(unreadable_folders.begin(), unreadable_folders.end(),
                  [](const LeftOutFiles::File& a, const LeftOutFiles::File& b) { return discover::path_less(a.rel, b.rel); });
        std::string line = "warning: cannot read " + std::to_string(unreadable_folders.size()) +
                           " folder(s), left out of the analysis:";
        for (std::size_t i = 0; i < unreadable_folders.size(); ++i) {
            line += i == 0 ? " " : ", ";
            line += to_utf8_lossy(unreadable_folders[i].rel) + " (" + unreadable_folders[i].why + ")";
        }
        line += "\n";
        std::fwrite(line.data(), 1, line.size(), warnings);
    }
    if (left_out != nullptr) left_out->unreadable_folders = std::move(unreadable_folders);
    return ok_status();
}

}  // namespace vestigo
