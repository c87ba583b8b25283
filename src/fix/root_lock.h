#pragma once
// One fix at a time per folder. A fix that writes holds an advisory lock on the analysed
// folder from before its analysis until its last file is written, so that a second one
// started meanwhile waits, then analyses what the first one left, instead of cutting the
// same files from an analysis the first one has made stale.

#include <cstdio>
#include <filesystem>

#include "fix/anchored_file.h"

namespace vestigo {

class RootLock {
public:
    /// Locks the folder `root` (the folder holding it, for a file). When another process
    /// holds the lock, says so on `err` once ("waiting for another vestigo fix of ROOT to
    /// finish") and waits for it. A folder that cannot be opened or locked (a file system
    /// without locks) is not locked at all: the checks made before each file is replaced
    /// still hold.
    static RootLock acquire(const std::filesystem::path& root, std::FILE* err);

    bool held() const { return fd_.valid(); }

private:
    UniqueFd fd_;  // the lock goes with the descriptor
};

}  // namespace vestigo
