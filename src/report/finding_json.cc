#include "report/finding_json.h"

#include <optional>
#include <string>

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

// The text between a finding's values, which depends only on the depth the finding is
// written at: made once per depth, so that a finding costs one append per value and one
// per piece between values.
struct FindingLayout {
    std::size_t depth = 0;
    enum Piece { ID, KIND, NAME, QUALNAME, PATH, START_LINE, CHARACTER, END_LINE, CONFIDENCE, CODE, MESSAGE,
                 FIXABLE, CLOSE, PIECES };
    std::string pieces[PIECES];

    explicit FindingLayout(std::size_t at) : depth(at) {
        // A member's line: the comma ending the one before, the line feed, the indentation
        // of `level` containers below the finding's own, and the quoted key.
        const auto member = [&](std::string& out, std::size_t level, std::string_view key, bool first) {
            out.append(json_line_break(depth + level, !first));
            out += '"';
            out.append(key);
            out.append("\": ");
        };
        const auto close = [&](std::string& out, std::size_t level, char bracket) {
            out.append(json_line_break(depth + level, false));
            out += bracket;
        };
        pieces[ID] += '{';
        member(pieces[ID], 1, "id", true);
        pieces[ID] += '"';
        pieces[KIND] += '"';
        member(pieces[KIND], 1, "kind", false);
        member(pieces[NAME], 1, "name", false);
        member(pieces[QUALNAME], 1, "qualname", false);
        member(pieces[PATH], 1, "path", false);
        member(pieces[START_LINE], 1, "range", false);
        pieces[START_LINE] += '{';
        member(pieces[START_LINE], 2, "start", true);
        pieces[START_LINE] += '{';
        member(pieces[START_LINE], 3, "line", true);
        member(pieces[CHARACTER], 3, "character", false);
        close(pieces[END_LINE], 2, '}');
        member(pieces[END_LINE], 2, "end", false);
        pieces[END_LINE] += '{';
        member(pieces[END_LINE], 3, "line", true);
        close(pieces[CONFIDENCE], 2, '}');
        close(pieces[CONFIDENCE], 1, '}');
        member(pieces[CONFIDENCE], 1, "confidence", false);
        member(pieces[CODE], 1, "code", false);
        member(pieces[MESSAGE], 1, "message", false);
        member(pieces[FIXABLE], 1, "fixable", false);
        close(pieces[CLOSE], 0, '}');
    }
};

}  // namespace

void write_finding(JsonWriter& writer, const Finding& finding) {
    // A report writes thousands of findings, all in one fixed shape: the object is
    // written in a few appends rather than a writer call per token, with which a report
    // of 100,000 findings took half as long again. The text is the one those calls make.
    const std::size_t depth = writer.depth();
    // The positions' members stand three containers below the finding's own line.
    if (json_line_break(depth + 3, true).empty()) return write_finding_tokens(writer, finding);
    thread_local std::optional<FindingLayout> layout;
    if (!layout || layout->depth != depth) layout.emplace(depth);
    const std::string* const piece = layout->pieces;
    using L = FindingLayout;
    std::string& out = writer.begin_raw_value();
    out.append(piece[L::ID]);
    finding.append_id(out);
    out.append(piece[L::KIND]);
    append_json_string(out, kind_word(finding.kind));
    out.append(piece[L::NAME]);
    append_json_string(out, finding.name);
    out.append(piece[L::QUALNAME]);
    append_json_string(out, finding.qualname);
    out.append(piece[L::PATH]);
    append_json_string(out, finding.path.str());
    out.append(piece[L::START_LINE]);
    append_json_integer(out, finding.range.start.line);
    out.append(piece[L::CHARACTER]);
    append_json_integer(out, finding.range.start.character);
    out.append(piece[L::END_LINE]);
    append_json_integer(out, finding.range.end.line);
    out.append(piece[L::CHARACTER]);
    append_json_integer(out, finding.range.end.character);
    out.append(piece[L::CONFIDENCE]);
    append_json_integer(out, finding.confidence);
    out.append(piece[L::CODE]);
    append_json_string(out, finding.code);
    out.append(piece[L::MESSAGE]);
    // Escaped as one text, as the writer would: the name may end in a broken sequence.
    thread_local std::string message;
    message.clear();
    finding.append_message(message);
    append_json_string(out, message);
    out.append(piece[L::FIXABLE]);
    out.append(finding.fixable ? "true" : "false");
    out.append(piece[L::CLOSE]);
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
