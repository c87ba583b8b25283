#include <string>

#include "report/output_sink.h"
#include "report/report_writers.h"

namespace vestigo {

namespace {

// With a baseline, the last line says what it left out and what it lists in vain.
void write_baseline_line(const Report& report, OutputSink& sink) {
    if (!report.baseline) return;
    sink.write("Baseline: " + std::to_string(report.baseline->hidden) + " known finding(s) not shown, " +
               std::to_string(report.baseline->stale) + " baseline entry(s) no longer found.\n");
}

}  // namespace

Status write_text_report(const Report& report, std::FILE* out) {
    OutputSink sink(out);
    const Stats& stats = report.stats;
    if (report.findings.empty() && nothing_parsed(stats)) {
        // Not a clean result: nothing was looked at. The files are named on standard error.
        std::string line = nothing_parsed_text(stats);
        line.front() = 'N';
        sink.write(line + ".\n");
        return sink.finish();
    }
    if (report.findings.empty()) {
        // A clean result is one line; the parse-error warning is deliberately not shown.
        sink.write("No dead code found (" + std::to_string(stats.files) + " files, " +
                   std::to_string(stats.definitions) + " definitions).\n");
        write_baseline_line(report, sink);
        return sink.finish();
    }
    std::string line;
    for (const Finding& finding : report.findings) {
        line.clear();
        line += finding.path;
        line += ':';
        line += std::to_string(std::uint64_t{finding.range.start.line} + 1);
        line += ':';
        line += std::to_string(std::uint64_t{finding.range.start.character} + 1);
        line += ": ";
        line += finding.code;
        line += ' ';
        line += kind_word(finding.kind);
        line += " '";
        line += finding.name;
        line += "' is unused (confidence ";
        line += std::to_string(finding.confidence);
        line += ")\n";
        sink.write(line);
        if (sink.failed()) return sink.finish();
    }
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + string.
    std::string summary = "\n";
    summary += std::to_string(stats.dead);
    summary += " dead definition(s) in ";
    summary += std::to_string(stats.files);
    summary += " file(s) (";
    summary += std::to_string(stats.definitions);
    summary += " definitions scanned).\n";
    sink.write(summary);
    if (stats.parse_errors != 0) {
        sink.write("warning: " + std::to_string(stats.parse_errors) +
                   " file(s) failed to parse and were skipped.\n");
    }
    write_baseline_line(report, sink);
    return sink.finish();
}

}  // namespace vestigo
