#pragma once
#include <cstdio>

#include "base/error.h"
#include "finding/finding.h"
#include "report/output_format.h"

namespace vestigo {

/// Writes `report` to `out` in `format` (text, JSON or SARIF), followed by a line feed.
/// Returns the first write error; a partial document may remain on the stream.
Status write_report(const Report& report, OutputFormat format, std::FILE* out);

}  // namespace vestigo
