#include "fix/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/file_system.h"

namespace vestigo {
namespace fs = std::filesystem;

namespace {

/// Component-wise prefix test on two canonical paths ("/a/bc" does not start with "/a/b").
bool starts_with_path(const fs::path& path, const fs::path& prefix) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty() && std::next(q) == prefix.end()) return true;  // trailing separator
        if (p == path.end() || *p != *q) return false;
    }
    return true;
}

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

fs::path join_within_root(const fs::path& root, std::string_view finding_path) {
    return join_within_canonical_root(canonical_or_self(root), finding_path);
}

fs::path join_within_canonical_root(const fs::path& canonical_root, std::string_view finding_path) {
    fs::path joined = canonical_root;
    for_each_component(finding_path, [&](std::string_view component) {
        if (!component.empty() && component != ".") joined /= fs::path(std::string(component));
    });
    return joined;
}

Result<fs::path> resolve_within_root(const fs::path& root, std::string_view finding_path) {
    return resolve_within_canonical_root(canonical_or_self(root), finding_path);
}

Result<fs::path> resolve_within_canonical_root(const fs::path& canonical_root, std::string_view finding_path) {
    if (!is_safe_relative_path(finding_path))
        return Error("path escapes analysis root or is invalid: " + std::string(finding_path));
    const fs::path joined = join_within_canonical_root(canonical_root, finding_path);

    std::error_code ec;
    if (fs::exists(fs::status(joined, ec))) {
        fs::path canonical = fs::canonical(joined, ec);
        if (ec) return Error(ec.message());
        if (!starts_with_path(canonical, canonical_root))
            return Error("path resolves outside analysis root: " + std::string(finding_path));
        return canonical;
    }

    // The target is missing: no link on the way to it may lead out of the root either.
    fs::path current = canonical_root;
    bool escaped = false;
    for_each_component(finding_path, [&](std::string_view component) {
        if (escaped || component.empty() || component == ".") return;
        current /= fs::path(std::string(component));
        if (is_symlink_entry(current) && !starts_with_path(canonical_or_self(current), canonical_root))
            escaped = true;
    });
    if (escaped) return Error("symlink path escapes analysis root: " + std::string(finding_path));
    return joined;
}

std::optional<fs::path> plain_file_below(const fs::path& canonical_root, std::string_view finding_path) {
    if (!is_safe_relative_path(finding_path)) return std::nullopt;
    fs::path joined = join_within_canonical_root(canonical_root, finding_path);
    // Each entry below the root is read as itself, not followed: one metadata read per
    // component of the finding path, where resolving the whole path reads every component
    // of the root as a possible link again, file after file.
    std::string text = joined.native();
    const std::size_t below = canonical_root.native().size();
    if (below >= text.size()) return std::nullopt;
    for (std::size_t slash = text.find('/', below + 1);; slash = text.find('/', slash + 1)) {
        const bool last = slash == std::string::npos;
        if (!last) text[slash] = '\0';
        struct stat entry;
        const int read = ::lstat(text.c_str(), &entry);
        if (!last) text[slash] = '/';
        if (read != 0) return std::nullopt;
        if (last) return S_ISREG(entry.st_mode) ? std::optional<fs::path>(std::move(joined)) : std::nullopt;
        if (!S_ISDIR(entry.st_mode)) return std::nullopt;
    }
}

bool is_symlink_entry(const fs::path& path) {
    Result<FileMetadata> metadata = symlink_metadata(path);
    return metadata.ok() && metadata.value().type == FileType::Symlink;
}

fs::path temporary_path_for(const fs::path& target) {
    fs::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    std::string name = target.filename().string();
    if (name.empty()) name = "vestigo";
    return directory / (name + ".vestigo.tmp");
}

namespace {

/// Writes every byte, retrying short writes and interrupted calls.
int write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

/// Makes the rename itself durable; a failure here loses nothing already written.
void sync_directory(const fs::path& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

Status write_file_atomically(const fs::path& path, std::string_view text) {
    struct stat target;
    const bool target_exists = ::lstat(path.c_str(), &target) == 0;
    if (target_exists && S_ISLNK(target.st_mode))
        return Error("refusing to write through symlink: " + path.string());

    const fs::path temporary = temporary_path_for(path);
    (void)::unlink(temporary.c_str());  // a stale file from an interrupted run

    // O_EXCL and O_NOFOLLOW: whatever appears at the temporary name between the unlink
    // and here (a link planted by someone else) is refused rather than written through.
    const mode_t mode = target_exists ? (target.st_mode & 07777) : 0666;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return Error(system_reason(errno));

    int failure = write_all(fd, text);
    // open() applied the umask; an existing file keeps its exact permission bits.
    if (failure == 0 && target_exists && ::fchmod(fd, mode) != 0) failure = errno;
    // Flush before the rename so a crash leaves the old or the new file, never an empty one.
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        (void)::unlink(temporary.c_str());
        return Error(system_reason(failure));
    }

    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = errno;
        (void)::unlink(temporary.c_str());
        return Error(system_reason(failure));
    }
    sync_directory(temporary.parent_path());
    return ok_status();
}

}  // namespace vestigo
