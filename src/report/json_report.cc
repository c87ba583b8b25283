#include "report/finding_json.h"
#include "report/json_writer.h"
#include "report/report_writers.h"

namespace vestigo {

Status write_json_report(const Report& report, std::FILE* out) {
    // Streamed, so the document is never held whole however many findings there are.
    JsonStream stream(out);
    JsonWriter& writer = stream.writer();
    writer.begin_object();
    writer.key("version");
    writer.number(1);
    writer.key("root");
    writer.string(report.root.string());
    writer.key("findings");
    // The findings are the bulk of the document: their text is made on the workers, in
    // blocks, and written in order.
    if (!stream.parallel_array(report.findings, write_finding)) return stream.finish();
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
    return stream.finish();
}

}  // namespace vestigo
