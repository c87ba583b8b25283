#pragma once
// Replacing one checked file with its edited text, relative to its folder's descriptor:
// a new file under a name no other process uses, given the old file's owner, group and
// permission bits and flushed, then renamed over the old one, but only if the old one is
// still, at that moment, the very file and text that was checked.

#include <string>
#include <string_view>

#include "fix/anchored_file.h"

namespace vestigo {

/// The name of the new file for `name` on attempt `attempt` of process `pid`:
/// "NAME.PID-ATTEMPT.vestigo.tmp", NAME shortened when the whole would be too long for a
/// file name. The ending lets users find what an interrupted run left.
std::string temporary_name(std::string_view name, long pid, unsigned attempt);

struct Replacement {
    enum class Outcome { Replaced, Skipped, Failed };
    Outcome outcome = Outcome::Failed;
    /// Skipped: why the file was left as it is; Failed: the system's reason.
    std::string message;
};

/// Replaces `name` in `folder` with `text` when it is still the file `checked` with the
/// content `original`. The comparison is made last, through the descriptor of the file
/// that is renamed over, after the new file was written and flushed: a change made before
/// it skips the file ("changed while fix ran"), as does an owner the new file cannot be
/// given. Nothing is left behind but the replaced file.
Replacement replace_checked_file(int folder, const std::string& name, const FileIdentity& checked,
                                 std::string_view original, std::string_view text);

}  // namespace vestigo
