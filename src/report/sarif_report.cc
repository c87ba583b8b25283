#include <string>

#include "analysis/rule_catalogue.h"
#include "report/json_writer.h"
#include "report/report_writers.h"
#include "report/sarif_uri.h"

namespace vestigo {
namespace {

JsonValue text_object(std::string text) {
    JsonValue value = JsonValue::object();
    value.set("text", std::move(text));
    return value;
}

JsonValue rule_object(const RuleInfo& rule) {
    JsonValue value = JsonValue::object();
    value.set("helpUri", VESTIGO_HELP_URI);
    value.set("id", rule.code);
    value.set("name", rule.name);
    value.set("shortDescription", text_object(std::string(rule.description)));
    return value;
}

JsonValue result_object(const Finding& finding) {
    // Regions are one-based; widen first so the last representable position cannot wrap.
    JsonValue region = JsonValue::object();
    region.set("startLine", std::uint64_t{finding.range.start.line} + 1);
    region.set("startColumn", std::uint64_t{finding.range.start.character} + 1);
    region.set("endLine", std::uint64_t{finding.range.end.line} + 1);
    region.set("endColumn", std::uint64_t{finding.range.end.character} + 1);

    JsonValue artifact = JsonValue::object();
    artifact.set("uri", path_to_uri_reference(finding.path.str()));

    JsonValue physical = JsonValue::object();
    physical.set("artifactLocation", std::move(artifact));
    physical.set("region", std::move(region));

    JsonValue location = JsonValue::object();
    location.set("physicalLocation", std::move(physical));

    JsonValue locations = JsonValue::array();
    locations.push(std::move(location));

    JsonValue properties = JsonValue::object();
    properties.set("code", finding.code);
    properties.set("confidence", finding.confidence);
    properties.set("id", finding.id());
    properties.set("kind", kind_word(finding.kind));
    properties.set("qualname", finding.qualname);

    JsonValue result = JsonValue::object();
    result.set("level", "warning");
    result.set("locations", std::move(locations));
    result.set("message", text_object(finding.code + ": " + finding.message()));
    result.set("properties", std::move(properties));
    result.set("ruleId", finding.code);
    return result;
}

JsonValue tool_object() {
    JsonValue rules = JsonValue::array();
    for (const RuleInfo& rule : rule_catalog()) {
        if (rule.code.starts_with("DC")) rules.push(rule_object(rule));
    }
    JsonValue driver = JsonValue::object();
    driver.set("informationUri", VESTIGO_INFORMATION_URI);
    driver.set("name", "vestigo");
    driver.set("rules", std::move(rules));

    JsonValue tool = JsonValue::object();
    tool.set("driver", std::move(driver));
    return tool;
}

}  // namespace

Status write_sarif_report(const Report& report, std::FILE* out) {
    // The log is written as it goes, one result at a time, so a large report is never held
    // whole: a result as a JsonValue takes several times the size of its finding. The keys
    // of every object go in byte order, as a JsonValue would put them.
    JsonStream stream(out);
    JsonWriter& writer = stream.writer();
    writer.begin_object();
    writer.key("$schema");
    writer.string(VESTIGO_SARIF_SCHEMA_URI);
    writer.key("runs");
    writer.begin_array();
    writer.begin_object();
    writer.key("results");
    const auto write_result = [](JsonWriter& w, const Finding& finding) { w.value(result_object(finding)); };
    // Building a result (its id a digest) costs more than writing it: made on the workers.
    if (!stream.parallel_array(report.findings, write_result)) return stream.finish();
    writer.key("tool");
    writer.value(tool_object());
    writer.end_object();
    writer.end_array();
    writer.key("version");
    writer.string("2.1.0");
    writer.end_object();
    return stream.finish();
}

}  // namespace vestigo
