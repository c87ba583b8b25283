#pragma once
// The three report formats behind write_report. Each writes its whole document, a final
// line feed included, and returns the first write error.

#include <cstdio>

#include "base/error.h"
#include "finding/finding.h"

namespace vestigo {

/// The JSON report: "version", "root", "findings", "stats", streamed finding by finding.
Status write_json_report(const Report& report, std::FILE* out);

/// The text report: one line per finding, a summary and the parse-error warning.
Status write_text_report(const Report& report, std::FILE* out);

/// The SARIF 2.1.0 log, built whole as a JsonValue and then written.
Status write_sarif_report(const Report& report, std::FILE* out);

/// GitHub Actions annotations: one workflow command per finding, nothing else.
Status write_github_report(const Report& report, std::FILE* out);

}  // namespace vestigo
