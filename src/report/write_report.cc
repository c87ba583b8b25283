/*
 * Hands a report to the writer for the requested format and passes its status back unchanged.
 */
#include "report/write_report.h"

#include "report/report_writers.h"

namespace vestigo {

Status write_report(const Report& report, OutputFormat format, std::FILE* out) {
    switch (format) {
        case OutputFormat::Text: return write_text_report(report, out);
        case OutputFormat::Json: return write_json_report(report, out);
        case OutputFormat::Sarif: return write_sarif_report(report, out);
        case OutputFormat::Github: return write_github_report(report, out);
    }
    // Reached only by a value outside the four enumerators, which falls back to text.
    return write_text_report(report, out);
}

}  // namespace vestigo
