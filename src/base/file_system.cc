#include "base/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/utf8.h"

namespace vestigo {
namespace {

FileMetadata from_stat(const struct stat& st) {
    FileMetadata m;
    if (S_ISREG(st.st_mode)) {
        m.type = FileType::Regular;
    } else if (S_ISDIR(st.st_mode)) {
        m.type = FileType::Directory;
    } else if (S_ISLNK(st.st_mode)) {
        m.type = FileType::Symlink;
    }
    m.size = static_cast<std::uint64_t>(st.st_size);
    return m;
}

}  // namespace

std::string system_reason(int error_number) {
    return std::generic_category().message(error_number);
}

Result<FileMetadata> symlink_metadata(const std::filesystem::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return Error(system_reason(errno));
    return from_stat(st);
}

Result<FileMetadata> follow_metadata(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Error(system_reason(errno));
    return from_stat(st);
}

namespace {

// Reads `fd` to its end straight into the result, starting from room for `size_hint`
// bytes plus one (which asks whether the file has grown since it was measured). Stops
// once more than `limit` bytes are in, so a caller can tell "too large" without reading
// all of it. Leaves `fd` open. A read that stops short of the room exactly at the size
// measured has met the end of the file: asking again only to be told so cost a system
// call per file.
Result<std::string> read_to_end(int fd, std::size_t size_hint, std::uint64_t limit) {
    std::string content(size_hint + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            if (used > limit) break;
            content.resize(std::min<std::uint64_t>(content.size() * 2, limit + 1));
        }
        const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error(system_reason(errno));
        }
        used += static_cast<std::size_t>(n);
        if (used == size_hint && used < content.size()) break;
    }
    content.resize(used);
    return content;
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error(system_reason(errno));
    struct stat st;
    std::size_t size_hint = 0;
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            return Error(system_reason(EISDIR));
        }
        if (st.st_size > 0) size_hint = static_cast<std::size_t>(st.st_size);
    }
    Result<std::string> content = read_to_end(fd, size_hint, std::numeric_limits<std::uint64_t>::max() - 1);
    ::close(fd);
    return content;
}

Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ELOOP || err == ENOTDIR) return std::optional<std::string>();
        return Error(system_reason(err));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return std::optional<std::string>();
    }
    Result<std::string> content = read_to_end(fd, static_cast<std::size_t>(st.st_size), max_bytes);
    ::close(fd);
    if (!content.ok()) return std::move(content).error();
    if (content.value().size() > max_bytes) return std::optional<std::string>();
    return std::optional<std::string>(std::move(content).value());
}

Result<std::filesystem::path> canonicalize(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path out = std::filesystem::canonical(path, ec);
    if (ec) return Error(ec.message());
    return out;
}

std::string path_text(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

}  // namespace vestigo
