#include "fix/anchored_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_system.h"

namespace vestigo {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

FileIdentity FileIdentity::of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

namespace {

/// The reason an openat() of `name` in `folder` failed with `error`: a link on the way is
/// refused by name, whichever of the two codes the system gives for it.
Error open_failure(int folder, const char* name, int error) {
    if (error == ELOOP) return Error(std::string(LINK_REFUSAL));
    if (error == ENOTDIR) {
        struct stat entry;
        if (::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
            return Error(std::string(LINK_REFUSAL));
    }
    return Error(system_reason(error));
}

}  // namespace

Result<FolderEntry> open_folder_of(int root_fd, std::string_view finding_path) {
    FolderEntry entry;
    // Components are split on both separators, as paths from other systems may use either.
    std::string pending;
    int current = root_fd;
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = finding_path.find_first_of("/\\", begin);
        const bool last = end == std::string_view::npos;
        if (last) end = finding_path.size();
        const std::string_view component = finding_path.substr(begin, end - begin);
        if (last) {
            if (component.empty() || component == ".") return Error(system_reason(EISDIR));
            entry.name = std::string(component);
            if (!entry.folder.valid()) entry.folder = UniqueFd(::fcntl(root_fd, F_DUPFD_CLOEXEC, 0));
            if (!entry.folder.valid()) return Error(system_reason(errno));
            return entry;
        }
        if (!component.empty() && component != ".") {
            pending.assign(component);
            const int next = ::openat(current, pending.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) return open_failure(current, pending.c_str(), errno);
            entry.folder = UniqueFd(next);
            current = next;
        }
        begin = end + 1;
    }
}

Result<OpenedFile> open_regular_in(int folder, const std::string& name) {
    // O_NONBLOCK: a FIFO put in the file's place must not hang the run.
    OpenedFile file;
    file.fd = UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.fd.valid()) return open_failure(folder, name.c_str(), errno);
    if (::fstat(file.fd.get(), &file.info) != 0) return Error(system_reason(errno));
    if (!S_ISREG(file.info.st_mode)) return Error("not a regular file");
    return file;
}

Result<std::string> read_whole(int fd, std::size_t max_bytes) {
    std::string bytes;
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error(system_reason(errno));
        }
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
        at += got;
        if (bytes.size() > max_bytes) return Error("file is larger than " + std::to_string(max_bytes) + " bytes");
    }
}

std::optional<std::string> replacement_refusal(const struct stat& info, uid_t euid) {
    if ((info.st_mode & S_IWUSR) == 0) return "file is read-only";
    // The superuser may replace any file: the new one gets the old one's owner and group.
    if (euid != 0 && info.st_uid != euid) return "owned by another user (uid " + std::to_string(info.st_uid) + ")";
    if (info.st_nlink > 1)
        return "has " + std::to_string(info.st_nlink) + " hard links, which a new file would split";
    return std::nullopt;
}

}  // namespace vestigo
