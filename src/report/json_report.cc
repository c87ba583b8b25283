#include "report/finding_json.h"
#include "report/json_writer.h"
#include "report/output_sink.h"
#include "report/report_writers.h"

namespace vestigo {

Status write_json_report(const Report& report, std::FILE* out) {
    OutputSink sink(out);
    // The writer hands its text to the sink in small pieces, so the document is never held
    // whole however many findings there are.
    std::string pending;
    JsonWriter writer(pending, &sink);
    writer.begin_object();
    writer.key("version");
    writer.number(1);
    writer.key("root");
    writer.string(report.root.string());
    writer.key("findings");
    writer.begin_array();
    for (const Finding& finding : report.findings) {
        write_finding(writer, finding);
        if (sink.failed()) return sink.finish();
    }
    writer.end_array();
    writer.key("stats");
    writer.begin_object();
    writer.key("files");
    writer.number(report.stats.files);
    writer.key("definitions");
    writer.number(report.stats.definitions);
    writer.key("dead");
    writer.number(report.stats.dead);
    writer.key("parse_errors");
    writer.number(report.stats.parse_errors);
    writer.end_object();
    writer.end_object();
    pending += '\n';
    sink.write(pending);
    return sink.finish();
}

}  // namespace vestigo
