#pragma once
// Entry-point rules: the tests that keep a definition alive although nothing in the
// analysed tree refers to it (runtime protocol hooks, test discovery, framework handlers,
// the user's own conventions). The first rule that accepts a definition decides; each rule
// can be switched off through the `ignore` setting. Module `__all__` exports (EP003) are
// not a per-definition test and are applied by the liveness computation.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/records.h"
#include "analysis/rule_catalogue.h"
#include "config/settings.h"

namespace vestigo {

/// True when some entry of `settings.ignore` is exactly five bytes long and equals `code`
/// with ASCII letters folded ("ep003" switches off "EP003"; " EP003" and "EP3" do not).
bool code_is_ignored(const Settings& settings, std::string_view code);

/// The code of the first rule that accepts `definition`, in the order EP001, EP002, EP004,
/// EP005, EP006, EP007, EP010, EP011, EP012, skipping ignored codes; nothing when none
/// does. For a user rule (EP012) the result is that rule's own code text.
std::optional<std::string> entry_point_code(const DefinitionView& definition, const Settings& settings);

/// Whether the file `rel_path` (relative to the analysis root, "/"-separated) is an entry
/// module: a file that the `entry_modules` patterns name, matched like the paths of entry
/// rules (by default `**/cli.py` and `**/__main__.py`). Console scripts and `python -m`
/// run such modules from outside, so each of their definitions is an entry point. Not tied
/// to a rule code: an empty `entry_modules` list turns it off.
bool is_entry_module(std::string_view rel_path, const Settings& settings);

/// Whether a framework table accepts the definition by name, name suffix, decorator or
/// decorator suffix, after the path gate: `configured_paths` when given and not empty,
/// else the table's own path globs when it has any.
bool framework_rule_matches(const FrameworkRule& table, const DefinitionView& definition,
                            const std::vector<std::string>* configured_paths);

}  // namespace vestigo
