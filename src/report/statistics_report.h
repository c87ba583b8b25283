#pragma once
// A run's findings counted the way linters count them: per rule code and per top folder,
// for a first look at a large tree, or to follow the counts over time in CI.

#include <cstdio>

#include "base/error.h"
#include "finding/finding.h"
#include "report/output_format.h"

namespace vestigo {

/// Writes the counts of `report`'s findings. Text: one line per rule code (most findings
/// first), then one per top folder, then the total. JSON: one document,
/// {"statistics": {"total", "files", "by_code": [{"code", "name", "count"}], "by_folder":
/// [{"folder", "count"}]}}, ordered the same way; a finding in a file at the top counts
/// under the folder ".".
Status write_statistics(const Report& report, OutputFormat format, std::FILE* out);

}  // namespace vestigo
