#pragma once
// `fix --ids` removes some findings and leaves the others in the source, where they still
// run and still use what they name. A selected definition that a definition staying in
// the source mentions must stay too, or the code left behind breaks.

#include <filesystem>
#include <string>
#include <vector>

#include "finding/finding.h"

namespace vestigo {

/// Takes out of `selected` every finding whose name the text of a definition that stays
/// mentions as a word: a finding of `unselected`, or a selected one kept by this rule (so
/// that a chain of uses is followed). Texts are read from the files below `base` (the
/// folder the finding paths are relative to); a file that cannot be read adds nothing, as
/// the fix would not get past it either. Returns one message per kept finding, in the
/// order of `selected`: "{path}:{name}: kept, used by {user} in {user path}, which stays".
std::vector<std::string> keep_what_unselected_findings_use(std::vector<Finding>& selected,
                                                           const std::vector<Finding>& unselected,
                                                           const std::filesystem::path& base);

}  // namespace vestigo
