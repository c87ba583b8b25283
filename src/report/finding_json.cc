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

// The same object written token by token; for findings nested deeper than the prepared
// indentation reaches.
void write_finding_tokens(JsonWriter& writer, const Finding& finding) {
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

}  // namespace

void write_finding(JsonWriter& writer, const Finding& finding) {
    // A report writes thousands of findings, all in one fixed shape: the object is
    // written in a few appends rather than a writer call per token, with which a report
    // of 100,000 findings took half as long again. The text is the one those calls make.
    const std::size_t depth = writer.depth();
    // The positions' members stand three containers below the finding's own line.
    if (json_line_break(depth + 3, true).empty()) return write_finding_tokens(writer, finding);
    std::string& out = writer.begin_raw_value();
    // A member's line: the comma ending the one before, the line feed, the indentation of
    // `level` containers below the finding's own, and the quoted key.
    const auto member = [&](std::size_t level, std::string_view key, bool first) {
        out.append(json_line_break(depth + level, !first));
        out += '"';
        out.append(key);
        out.append("\": ");
    };
    const auto close = [&](std::size_t level, char bracket) {
        out.append(json_line_break(depth + level, false));
        out += bracket;
    };
    const auto number = [&](std::uint64_t value) { append_json_integer(out, value); };
    const auto position = [&](std::string_view key, const Position& at, bool first) {
        member(2, key, first);
        out += '{';
        member(3, "line", true);
        number(at.line);
        member(3, "character", false);
        number(at.character);
        close(2, '}');
    };
    out += '{';
    member(1, "id", true);
    out += '"';
    finding.append_id(out);
    out += '"';
    member(1, "kind", false);
    append_json_string(out, kind_word(finding.kind));
    member(1, "name", false);
    append_json_string(out, finding.name);
    member(1, "qualname", false);
    append_json_string(out, finding.qualname);
    member(1, "path", false);
    append_json_string(out, finding.path.str());
    member(1, "range", false);
    out += '{';
    position("start", finding.range.start, true);
    position("end", finding.range.end, false);
    close(1, '}');
    member(1, "confidence", false);
    number(finding.confidence);
    member(1, "code", false);
    append_json_string(out, finding.code);
    member(1, "message", false);
    // Escaped as one text, as the writer would: the name may end in a broken sequence.
    thread_local std::string message;
    message.clear();
    finding.append_message(message);
    append_json_string(out, message);
    member(1, "fixable", false);
    out.append(finding.fixable ? "true" : "false");
    close(0, '}');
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
