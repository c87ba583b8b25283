/*
 * Tries a non-blocking flock on a directory first and waits only on contention; the returned
 * RootLock gets the descriptor only once the lock is taken.
 */
#include "fix/root_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "base/file_system.h"

namespace vestigo {

RootLock RootLock::acquire(const std::filesystem::path& root, std::FILE* err) {
    RootLock lock;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::is_directory(root, ec) ? root : root.parent_path();
    // A bare `a.py` has an empty parent path, which open() would reject, so it becomes `.`.
    const std::filesystem::path opened = folder.empty() ? std::filesystem::path(".") : folder;
    UniqueFd fd(::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return lock;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return lock;
        std::fprintf(err, "waiting for another vestigo fix of %s to finish\n", path_text(opened).c_str());
        int locked;
        // A signal can interrupt the wait with EINTR, which is no refusal, so the call is
        // repeated.
        do {
            locked = ::flock(fd.get(), LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) return lock;
    }
    lock.fd_ = std::move(fd);
    return lock;
}

}  // namespace vestigo
