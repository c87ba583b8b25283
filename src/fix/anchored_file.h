#pragma once
// Reaching a file below the analysis root without ever following a link. Each folder on
// the way is opened relative to the one before it with O_NOFOLLOW | O_DIRECTORY, and the
// file is read, replaced and renamed relative to its own folder's descriptor: a folder
// swapped for a link while fix runs stops the walk instead of leading it out of the root,
// and nothing is looked up by its full path a second time.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vestigo {

/// An open file descriptor, closed when it goes away.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

/// The text fix refuses a path with when an entry on the way, or the file itself, is a
/// symbolic link.
inline constexpr std::string_view LINK_REFUSAL = "refusing symlink";

/// What tells one state of a file from another without reading it: which file it is, how
/// long it is and when it was last written.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};

    static FileIdentity of(const struct stat& info);
    bool operator==(const FileIdentity& other) const;
};

/// A file's folder, opened, and the file's name in it.
struct FolderEntry {
    UniqueFd folder;
    std::string name;
};

/// Opens the folder below `root_fd` that holds `finding_path` (a path that passed
/// is_safe_relative_path), one component at a time. Fails with LINK_REFUSAL when a
/// component is a symbolic link, else with the system's reason.
Result<FolderEntry> open_folder_of(int root_fd, std::string_view finding_path);

/// A regular file opened for reading, never through a link and never blocking.
struct OpenedFile {
    UniqueFd fd;
    struct stat info = {};
};

/// Opens `name` in `folder`. Fails with LINK_REFUSAL for a link, "not a regular file" for
/// anything else that is not a regular file, or the system's reason.
Result<OpenedFile> open_regular_in(int folder, const std::string& name);

/// Reads the whole of an opened file from its start, failing once it holds more than
/// `max_bytes`.
Result<std::string> read_whole(int fd, std::size_t max_bytes);

/// Why a file must not be replaced by a new one written by the user `euid`, or nothing
/// when it may be: replacing a file its owner made read-only, one of another owner, or one
/// with several hard links would do what writing it in place could not.
std::optional<std::string> replacement_refusal(const struct stat& info, uid_t euid);

}  // namespace vestigo
