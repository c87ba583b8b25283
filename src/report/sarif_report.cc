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
    properties.set("id", finding.id);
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

JsonValue sarif_log(const Report& report) {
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

    JsonValue results = JsonValue::array();
    for (const Finding& finding : report.findings) results.push(result_object(finding));

    JsonValue run = JsonValue::object();
    run.set("results", std::move(results));
    run.set("tool", std::move(tool));

    JsonValue runs = JsonValue::array();
    runs.push(std::move(run));

    JsonValue log = JsonValue::object();
    log.set("$schema", VESTIGO_SARIF_SCHEMA_URI);
    log.set("runs", std::move(runs));
    log.set("version", "2.1.0");
    return log;
}

}  // namespace

Status write_sarif_report(const Report& report, std::FILE* out) {
    return write_json_document(sarif_log(report), out);
}

}  // namespace vestigo
