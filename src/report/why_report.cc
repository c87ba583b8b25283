/*
 * Turns the answer about why definitions are alive or dead into text or a JSON document and writes
 * the chosen form to a stdio stream. Both forms walk the definitions in order and split on the
 * alive flag: a live one shows where its use starts and the chain of steps, a dead one its finding
 * id, a reason and its dead users. The reason comes from one shared helper, so its wording is the
 * same in both.
 */
#include "report/why_report.h"

#include <cerrno>

#include "base/file_system.h"

namespace vestigo {
namespace {

// "path:line:col", one-based; the path alone when the position is unknown.
std::string place_text(const WhyPlace& place) {
    if (!place.position) return place.path;
    return place.path + ":" + std::to_string(place.position->line + 1) + ":" +
           std::to_string(place.position->character + 1);
}

JsonValue place_json(const WhyPlace& place) {
    JsonValue value = JsonValue::object();
    value.set("path", place.path);
    if (place.position) {
        value.set("line", place.position->line + 1);
        value.set("column", place.position->character + 1);
    } else {
        // The keys stay present with null values, so a place has the same three keys whether or
        // not its position is known.
        value.set("line", nullptr);
        value.set("column", nullptr);
    }
    return value;
}

// Why a dead definition is dead, in a few words.
std::string dead_reason(const WhyTarget& target) {
    // Dead users are tested first because they decide the wording even when tests use the
    // definition too; tests alone are named only when there are no dead users.
    if (!target.dead_users.empty()) {
        return target.used_from_tests ? "used only from tests and by dead code" : "used only by dead code";
    }
    if (target.used_from_tests) return "used only from tests";
    return "never referenced by live code";
}

std::string step_text(const WhyStep& step) {
    // An empty from means the mention sits outside any definition; the JSON form writes null for
    // the same case.
    const std::string from = step.from.empty() ? std::string("module-level code") : step.from;
    const std::string how = step.by_string ? " names '" : " mentions '";
    return place_text(step.place) + ": " + from + how + step.name + "' -> " + step.to;
}

}  // namespace

std::string why_text(const WhyAnswer& answer) {
    std::string text;
    for (std::size_t t = 0; t < answer.definitions.size(); ++t) {
        const WhyTarget& target = answer.definitions[t];
        // The blank line goes between blocks, so neither the first nor the last gets an extra one.
        if (t > 0) text += "\n";
        text += std::string(kind_word(target.kind)) + " '" + target.name + "' (" + target.qualname + ") at " +
                place_text(target.place);
        if (target.alive) {
            text += " is alive:\n";
            text += "  start: " + target.start.text;
            if (!target.start.qualname.empty()) {
                text += ": " + target.start.qualname + " at " + place_text(target.start.place);
            }
            text += "\n";
            for (const WhyStep& step : target.chain) text += "  " + step_text(step) + "\n";
            continue;
        }
        text += " is dead (finding " + target.id + "): " + dead_reason(target);
        // With no users to list, the line ends after the reason instead of with a colon.
        if (target.dead_users.empty()) {
            text += "\n";
            continue;
        }
        text += ":\n";
        for (const WhyUser& user : target.dead_users) {
            text += "  " + user.qualname + " at " + place_text(user.place) + "\n";
        }
    }
    return text;
}

JsonValue why_json(const WhyAnswer& answer) {
    JsonValue definitions = JsonValue::array();
    for (const WhyTarget& target : answer.definitions) {
        JsonValue value = JsonValue::object();
        value.set("name", target.name);
        value.set("qualname", target.qualname);
        value.set("kind", std::string(kind_word(target.kind)));
        value.set("place", place_json(target.place));
        value.set("alive", target.alive);
        if (target.alive) {
            JsonValue start = JsonValue::object();
            start.set("kind", target.start.kind);
            // Both arms are spelled as JsonValue so that the conditional has one type and an empty
            // code comes out as JSON null, not as "".
            start.set("code", target.start.code.empty() ? JsonValue(nullptr) : JsonValue(target.start.code));
            start.set("text", target.start.text);
            start.set("qualname", target.start.qualname.empty() ? JsonValue(nullptr) : JsonValue(target.start.qualname));
            start.set("place", place_json(target.start.place));
            value.set("start", std::move(start));
            JsonValue chain = JsonValue::array();
            for (const WhyStep& step : target.chain) {
                JsonValue link = JsonValue::object();
                link.set("place", place_json(step.place));
                link.set("from", step.from.empty() ? JsonValue(nullptr) : JsonValue(step.from));
                link.set("name", step.name);
                link.set("to", step.to);
                link.set("by_string", step.by_string);
                chain.push(std::move(link));
            }
            value.set("chain", std::move(chain));
        } else {
            // Dead entries carry id, reason, dead_users and used_from_tests where live ones carry
            // start and chain, so a reader of the document must look at "alive" first.
            value.set("id", target.id);
            value.set("reason", dead_reason(target));
            JsonValue users = JsonValue::array();
            for (const WhyUser& user : target.dead_users) {
                JsonValue entry = JsonValue::object();
                entry.set("qualname", user.qualname);
                entry.set("place", place_json(user.place));
                users.push(std::move(entry));
            }
            value.set("dead_users", std::move(users));
            value.set("used_from_tests", target.used_from_tests);
        }
        definitions.push(std::move(value));
    }
    JsonValue document = JsonValue::object();
    document.set("target", answer.target);
    document.set("definitions", std::move(definitions));
    return document;
}

Status write_why(const WhyAnswer& answer, bool json, std::FILE* out) {
    if (json) return write_json_document(why_json(answer), out);
    const std::string text = why_text(answer);
    // Cleared so that an error left by an earlier call is not reported as this one; if fwrite
    // falls short and sets nothing, EIO stands in. An empty answer gives empty text, and writing
    // zero bytes counts as success.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        return Error(system_reason(errno != 0 ? errno : EIO)).wrap("cannot write to standard output");
    }
    return ok_status();
}

}  // namespace vestigo
