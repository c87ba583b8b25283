#include "base/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

Result<std::string> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error(system_reason(errno));
    std::string content;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            return Error(system_reason(EISDIR));
        }
        if (st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            return Error(system_reason(saved));
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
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
    // Read straight into the result; one more byte than the size asks whether the file
    // has grown since, which the limit then catches.
    std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            if (content.size() > max_bytes) break;
            content.resize(std::min<std::uint64_t>(content.size() * 2, max_bytes + 1));
        }
        const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            return Error(system_reason(saved));
        }
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (used > max_bytes) return std::optional<std::string>();
    content.resize(used);
    return std::optional<std::string>(std::move(content));
}

Result<std::filesystem::path> canonicalize(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path out = std::filesystem::canonical(path, ec);
    if (ec) return Error(ec.message());
    return out;
}

std::string path_text(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

}  // namespace vestigo
