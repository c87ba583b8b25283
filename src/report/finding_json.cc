#include "report/finding_json.h"

namespace vestigo {
namespace {

void write_position(JsonWriter& writer, const Position& position) {
    writer.begin_object();
    writer.key("line");
    writer.number(position.line);
    writer.key("character");
    writer.number(position.character);
    writer.end_object();
}

JsonValue position_value(const Position& position) {
    JsonValue value = JsonValue::object();
    value.set("line", position.line);
    value.set("character", position.character);
    return value;
}

}  // namespace

void write_finding(JsonWriter& writer, const Finding& finding) {
    writer.begin_object();
    writer.key("id");
    writer.string(finding.id());
    writer.key("kind");
    writer.string(kind_word(finding.kind));
    writer.key("name");
    writer.string(finding.name);
    writer.key("qualname");
    writer.string(finding.qualname);
    writer.key("path");
    writer.string(finding.path.str());
    writer.key("range");
    writer.begin_object();
    writer.key("start");
    write_position(writer, finding.range.start);
    writer.key("end");
    write_position(writer, finding.range.end);
    writer.end_object();
    writer.key("confidence");
    writer.number(finding.confidence);
    writer.key("code");
    writer.string(finding.code);
    writer.key("message");
    writer.string(finding.message());
    writer.key("fixable");
    writer.boolean(finding.fixable);
    writer.end_object();
}

JsonValue finding_to_json_value(const Finding& finding) {
    JsonValue range = JsonValue::object();
    range.set("start", position_value(finding.range.start));
    range.set("end", position_value(finding.range.end));

    JsonValue value = JsonValue::object();
    value.set("id", finding.id());
    value.set("kind", kind_word(finding.kind));
    value.set("name", finding.name);
    value.set("qualname", finding.qualname);
    value.set("path", finding.path.str());
    value.set("range", std::move(range));
    value.set("confidence", finding.confidence);
    value.set("code", finding.code);
    value.set("message", finding.message());
    value.set("fixable", finding.fixable);
    return value;
}

}  // namespace vestigo
