#include "fix/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_system.h"

namespace vestigo {
namespace {

constexpr std::string_view TEMPORARY_ENDING = ".vestigo.tmp";
constexpr std::size_t NAME_BYTES = 255;  // the longest file name common file systems take
constexpr unsigned ATTEMPTS = 16;        // names tried before a clash is taken as a failure

/// Writes every byte, retrying short writes and interrupted calls; 0 or the errno value.
int write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

Replacement skipped(std::string message) { return {Replacement::Outcome::Skipped, std::move(message)}; }
Replacement failed(int error) { return {Replacement::Outcome::Failed, system_reason(error)}; }

/// A temporary file that cannot be made is named, so that whatever stands in its way (a
/// leftover folder of that name, say) can be found.
Replacement cannot_create(const std::string& temporary, int error, const std::string& more = {}) {
    return {Replacement::Outcome::Failed,
            "cannot create the temporary file " + temporary + ": " + system_reason(error) + more};
}

constexpr const char* CHANGED = "changed while fix ran; left unchanged, re-run fix";

/// Whether the file open as `fd` and named `name` in `folder` is still the one checked,
/// holding `original`.
bool still_as_checked(int folder, const std::string& name, int fd, const FileIdentity& checked,
                      std::string_view original) {
    struct stat now;
    if (::fstat(fd, &now) != 0 || !(FileIdentity::of(now) == checked)) return false;
    struct stat named;
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (named.st_dev != now.st_dev || named.st_ino != now.st_ino) return false;
    Result<std::string> content = read_whole(fd, original.size());
    return content.ok() && content.value() == original;
}

}  // namespace

std::string temporary_name(std::string_view name, long pid, unsigned attempt) {
    std::string suffix = "." + std::to_string(pid) + "-" + std::to_string(attempt);
    suffix += TEMPORARY_ENDING;
    std::string result(name.substr(0, NAME_BYTES > suffix.size() ? NAME_BYTES - suffix.size() : 0));
    return result + suffix;
}

Replacement replace_checked_file(int folder, const std::string& name, const FileIdentity& checked,
                                 std::string_view original, std::string_view text) {
    Result<OpenedFile> old = open_regular_in(folder, name);
    if (!old.ok()) {
        if (old.error().message() == LINK_REFUSAL) return skipped(std::string(LINK_REFUSAL));
        return skipped(CHANGED);  // gone or replaced by something else since it was checked
    }
    const struct stat& info = old.value().info;
    if (!(FileIdentity::of(info) == checked)) return skipped(CHANGED);
    if (std::optional<std::string> refusal = replacement_refusal(info, ::geteuid())) {
        return skipped("left unchanged, " + *refusal);
    }

    // O_EXCL with a name of this process: nothing another run (or the user) keeps under a
    // similar name is ever opened, truncated or deleted here.
    std::string temporary;
    UniqueFd fd;
    for (unsigned attempt = 0; attempt < ATTEMPTS && !fd.valid(); ++attempt) {
        temporary = temporary_name(name, static_cast<long>(::getpid()), attempt);
        fd = UniqueFd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid() && errno != EEXIST) return cannot_create(temporary, errno);
    }
    // Every name taken: leftovers of earlier runs of a process with this id, most likely.
    if (!fd.valid()) return cannot_create(temporary, EEXIST, " (so are the " + std::to_string(ATTEMPTS - 1) + " names before it)");
    const auto discard = [&] { (void)::unlinkat(folder, temporary.c_str(), 0); };

    if (const int failure = write_all(fd.get(), text); failure != 0) {
        discard();
        return failed(failure);
    }
    // Owner and group before the permission bits: a change of owner clears set-user-ID and
    // set-group-ID, which are then given back only to a file of the old owner and group.
    if (::fchown(fd.get(), info.st_uid, info.st_gid) != 0) {
        const int failure = errno;
        discard();
        return skipped("left unchanged, cannot give the new file its owner and group (" + system_reason(failure) + ")");
    }
    if (::fchmod(fd.get(), info.st_mode & 07777) != 0 || ::fsync(fd.get()) != 0) {
        const int failure = errno;
        discard();
        return failed(failure);
    }
    if (::close(fd.release()) != 0) {
        const int failure = errno;
        discard();
        return failed(failure);
    }
    // The flush above is the slow step; the last look at the old file comes after it, so
    // that the time in which an edit saved by someone else could still be lost is as short
    // as the system allows.
    if (!still_as_checked(folder, name, old.value().fd.get(), checked, original)) {
        discard();
        return skipped(CHANGED);
    }
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const int failure = errno;
        discard();
        return failed(failure);
    }
    (void)::fsync(folder);  // makes the rename itself durable; the text is already safe
    return {Replacement::Outcome::Replaced, {}};
}

}  // namespace vestigo
