#pragma once
// The body of the process: parse the command line, run one subcommand, print its outcome
// and turn it into the exit status (0 success, 1 an error printed once as "error: ...",
// 2 a usage error, 3 findings when failing on them was asked for). Only this file prints
// errors.

#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/cli_command.h"
#include "fix/fix_findings.h"

namespace vestigo {

/// Exit status of a find that reported findings, or of a fix --dry-run that would remove
/// something, when failing on findings was asked for.
inline constexpr int FINDINGS_STATUS = 3;

/// Runs the program on `args` (the process arguments without the program name), writing
/// to `out` and `err`. Returns the exit status.
int run_main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

/// Runs one parsed command. On failure prints "error: " and the error chain to `err` and
/// returns 1; a failed write to `out` is such a failure. Returns FINDINGS_STATUS when
/// failing on findings was asked for and there were some, 0 otherwise.
int dispatch(const CliCommand& command, std::FILE* out, std::FILE* err);

/// Names on `err` every file the analysis could not load or parse, one "warning: " line
/// each ("warning: pkg/old.py:12:5: cannot parse: invalid syntax"), in discovery order.
void write_load_failures(const Report& report, std::FILE* err);

/// Prints the rule catalogue: the entry-point exemptions, then the dead-code codes.
Status write_rules(std::FILE* out);

/// The findings a fix works on: those whose id is one of `ids` (exact comparison), or all
/// of them when `ids` is empty; in the order of `findings`. The others are appended to
/// `left_out` when it is given.
std::vector<Finding> select_findings(std::vector<Finding> findings, const std::vector<std::string>& ids,
                                     std::vector<Finding>* left_out = nullptr);

/// The values of `ids` that are the id of no finding, each once, in the order given.
std::vector<std::string> ids_matching_nothing(const std::vector<Finding>& findings, const std::vector<std::string>& ids);

/// Prints the fix summary as one JSON document: "dry_run", "error" (only when a write
/// failed), "files_changed", "removed" (finding objects) and "skipped" (messages),
/// followed by a line feed.
Status write_fix_summary_json(const FixOutcome& outcome, std::FILE* out);

/// Prints what a fix removed (or would remove) as text: one line per removal and the totals
/// on `out`, one "skipped: " line per skipped file on `err`.
Status write_fix_summary_text(const FixOutcome& outcome, std::FILE* out, std::FILE* err);

}  // namespace vestigo
