/*
 * Finds the folders that hold Python library code by looking at the file system alone.
 * find_python_library tries its sources in a fixed order, and the first that applies decides: the
 * configured paths, then an environment folder in the root, then PATH. from_environment returns
 * nothing when no folder holds a pyvenv.cfg, and only then does from_path run. Both build on
 * library_folders, which ranks versioned folders, and folders enter the result through
 * add_if_folder, so it lists existing directories once each, in search order.
 */
#include "analysis/python_library.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/file_system.h"
#include "config/python_paths.h"

namespace vestigo {
namespace {

namespace fs = std::filesystem;

// A path whose metadata cannot be read counts as no folder, so callers can pass guessed paths
// without checking them first.
bool is_folder(const fs::path& path) {
    const Result<FileMetadata> metadata = follow_metadata(path);
    return metadata.ok() && metadata.value().type == FileType::Directory;
}

bool is_file(const fs::path& path) {
    const Result<FileMetadata> metadata = follow_metadata(path);
    return metadata.ok() && metadata.value().type == FileType::Regular;
}

// The version as a pair of numbers, for picking the newest of several lib/python3.* folders.
std::pair<int, int> version_rank(std::string_view version) {
    // Compared as numbers, "3.10" gives {3, 10} and ranks above "3.9" with {3, 9}; as text it
    // would rank below. A version without a dot ranks last.
    const std::size_t dot = version.find('.');
    if (dot == std::string_view::npos) return {0, 0};
    return {std::atoi(std::string(version.substr(0, dot)).c_str()), std::atoi(std::string(version.substr(dot + 1)).c_str())};
}

// The lib/python3.X folders of an installation prefix ("/usr"), newest first.
std::vector<fs::path> library_folders(const fs::path& lib) {
    std::vector<std::pair<std::pair<int, int>, fs::path>> found;
    std::error_code error;
    // A missing or unreadable `lib` sets `error` instead of throwing, so the result is then empty;
    // an error midway keeps what was found so far.
    for (fs::directory_iterator it(lib, error), end; !error && it != end; it.increment(error)) {
        const std::string version = python_version_of(it->path().filename().string());
        if (!version.empty() && is_folder(it->path())) found.emplace_back(version_rank(version), it->path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> folders;
    for (auto& [rank, path] : found) folders.push_back(std::move(path));
    return folders;
}

// "key = value" lines of a pyvenv.cfg.
std::optional<std::string> config_value(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline: `end` is then npos, the line is all that remains, and
        // `text` becomes empty, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // The carriage return is dropped for files with Windows line ends, where it would
        // otherwise stay on the value.
        const auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
            return s;
        };
        // The first line with the key wins, and only its first '=' splits, so a value may itself
        // contain '='.
        if (trim(line.substr(0, equals)) == key) return std::string(trim(line.substr(equals + 1)));
    }
    return std::nullopt;
}

// "3.12.1" or "3.12.1.final.0" -> "3.12".
std::string major_minor(std::string_view version) {
    const std::size_t first = version.find('.');
    if (first == std::string_view::npos) return std::string(version);
    const std::size_t second = version.find('.', first + 1);
    // With a single dot `second` is npos and the whole text is returned: "3.12" stays "3.12".
    return std::string(version.substr(0, second));
}

void add_if_folder(std::vector<fs::path>& folders, const fs::path& path) {
    // The earlier position of a repeated folder is kept, since order decides where a module is
    // found first. Paths are compared as spelled, so two spellings of one folder both stay.
    if (is_folder(path) && std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(path);
}

// A virtual environment directly in the root: its interpreter's standard library, then
// its own site-packages, as the interpreter orders them.
std::optional<PythonLibrary> from_environment(const fs::path& root) {
    std::vector<fs::path> candidates;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (is_file(it->path() / "pyvenv.cfg")) candidates.push_back(it->path());
    }
    if (candidates.empty()) return std::nullopt;
    // Directory iteration has no defined order; sorting makes the choice repeatable, with ".venv"
    // before "venv".
    std::sort(candidates.begin(), candidates.end());
    const fs::path& environment = candidates.front();
    const Result<std::string> config = read_file(environment / "pyvenv.cfg");
    // An unreadable config is treated as empty: the environment's own site-packages can still be
    // found below.
    const std::string text = config.ok() ? config.value() : std::string();
    std::string version;
    if (auto v = config_value(text, "version_info")) version = major_minor(*v);
    if (version.empty()) {
        if (auto v = config_value(text, "version")) version = major_minor(*v);
    }
    PythonLibrary library;
    if (const auto home = config_value(text, "home"); home && !home->empty()) {
        // `home` names the folder of the interpreter: "/usr/bin" gives the prefix "/usr" and, for
        // version 3.12, "/usr/lib/python3.12". If that folder is absent or the version unknown,
        // the newest one under the prefix is taken.
        const fs::path prefix = fs::path(*home).parent_path();
        const fs::path wanted = prefix / "lib" / ("python" + version);
        if (!version.empty() && is_folder(wanted)) {
            add_if_folder(library.folders, wanted);
        } else if (const auto found = library_folders(prefix / "lib"); !found.empty()) {
            add_if_folder(library.folders, found.front());
        }
        add_if_folder(library.folders, fs::path(*home) / "Lib");  // Windows layout
    }
    for (const fs::path& lib : library_folders(environment / "lib")) {
        add_if_folder(library.folders, lib / "site-packages");
        // Fills in the version for `shown` only when the config gave none; the newest folder comes
        // first and so supplies it.
        if (version.empty()) version = python_version_of(lib.filename().string());
    }
    add_if_folder(library.folders, environment / "Lib" / "site-packages");
    library.shown = environment.filename().string();
    if (!version.empty()) library.shown += " (Python " + version + ")";
    return library;
}

// The first python3 on PATH: the standard library beside it and the packages installed
// for it.
PythonLibrary from_path() {
    PythonLibrary library;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return library;
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && is_file(fs::path(entry) / "python3")) {
            const fs::path prefix = fs::path(entry).parent_path();
            const std::vector<fs::path> found = library_folders(prefix / "lib");
            std::string version;
            if (!found.empty()) {
                add_if_folder(library.folders, found.front());
                add_if_folder(library.folders, found.front() / "site-packages");
                version = python_version_of(found.front().filename().string());
            }
            // Added by name because library_folders passes over a plain "python3", which has no
            // minor version.
            add_if_folder(library.folders, prefix / "lib" / "python3" / "dist-packages");
            if (!library.folders.empty()) {
                library.shown = library.folders.front().string();
                if (!version.empty()) library.shown += " (Python " + version + ")";
            }
            // The first python3 ends the search, even when no folder was found for it.
            return library;
        }
        // Must come before the removal: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would never end.
        if (colon == std::string_view::npos) return library;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

std::string python_version_of(std::string_view folder_name) {
    constexpr std::string_view PREFIX = "python3.";
    if (!folder_name.starts_with(PREFIX) || folder_name.size() == PREFIX.size()) return {};
    for (const char c : folder_name.substr(PREFIX.size())) {
        if (c < '0' || c > '9') return {};
    }
    // Cuts "python" and not the whole PREFIX, so that "3." stays: "python3.12" gives "3.12". Names
    // such as "python3." or "python3.12-config" were turned away above.
    return std::string(folder_name.substr(std::string_view("python").size()));
}

PythonLibrary find_python_library(const fs::path& root, const Settings& settings) {
    // Tests whether the setting is present, not whether it has entries: an empty list also returns
    // here, with no folders.
    if (settings.python_paths) {
        PythonLibrary library;
        for (const fs::path& folder : python_path_folders(settings, root)) add_if_folder(library.folders, folder);
        for (const std::string& entry : *settings.python_paths) {
            if (!library.shown.empty()) library.shown += ", ";
            library.shown += entry;
        }
        // `shown` lists each entry as written, even one whose folder does not exist, so it is
        // cleared when none was usable.
        if (library.folders.empty()) library.shown.clear();
        return library;
    }
    if (auto library = from_environment(root)) return std::move(*library);
    return from_path();
}

}  // namespace vestigo
