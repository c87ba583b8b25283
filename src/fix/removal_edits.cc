#include "fix/removal_edits.h"

#include <algorithm>
#include <optional>
#include <span>
#include <variant>

#include "fix/blank_lines.h"
#include "fix/cut_range.h"
#include "fix/effect_values.h"
#include "fix/token_layout.h"
#include "fix/working_text.h"
#include "python/parser.h"

namespace vestigo {
namespace {

bool is_continuation_byte(const WorkingText& text, std::uint32_t offset) {
    return offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80;
}

/// Where a cut was made. Its distance from the end of the text does not change when an
/// earlier part of the text is cut, so marks stay valid without being moved.
struct CutMark {
    std::size_t from_end = 0;
    CutRange::Form form = CutRange::Form::InLine;
    std::string indent;
    std::string line_break;
};

/// The first line break of `text`, so an inserted line matches the file's style.
std::string text_line_break(std::string_view text) {
    std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) return "\n";
    if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
    return "\n";
}

/// Moves the places `near` of a text by what was inserted into it: a place where text
/// was inserted spans the inserted text.
template <class Insertion>
void shift_places(std::vector<ByteSpan>& near, const std::vector<Insertion>& insertions) {
    for (ByteSpan& place : near) {
        std::uint32_t before = 0;
        std::uint32_t at = 0;
        for (const Insertion& insertion : insertions) {
            if (insertion.position < place.start) before += static_cast<std::uint32_t>(insertion.text.size());
            if (insertion.position == place.start) at += static_cast<std::uint32_t>(insertion.text.size());
        }
        place.start += before;
        place.end += before + at;
    }
}


/// A text after filling, with the byte ranges of its string literals when the text could
/// be tokenized: the tidying that follows needs them, and tokenizing again cost as much as
/// the filling.
struct FilledText {
    std::string text;
    std::optional<std::vector<ByteSpan>> strings;
};

/// Puts `pass` into every block that the cuts left without a statement, where the first
/// statement cut from it was, at that statement's indentation. `marks` are in cutting
/// order, so their positions never increase.
FilledText fill_empty_blocks(const std::string& text, const std::vector<CutMark>& marks,
                             std::vector<ByteSpan>& near) {
    const auto tokens = tokenize(text);
    if (!tokens) return {text, std::nullopt};  // cannot happen for cuts of whole statements; the caller verifies
    // Positions ascending; among marks at one place the one cut last comes first: it
    // started earliest, so it is the first statement of a body.
    std::vector<std::pair<std::size_t, const CutMark*>> by_position;
    by_position.reserve(marks.size());
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) by_position.emplace_back(text.size() - it->from_end, &*it);
    std::stable_sort(by_position.begin(), by_position.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    struct Insertion {
        std::size_t position;
        std::string text;
    };
    std::vector<Insertion> insertions;
    for (const EmptyBlock& block : empty_blocks(text, *tokens)) {
        auto found = std::lower_bound(by_position.begin(), by_position.end(), block.colon_end,
                                      [](const auto& entry, std::size_t offset) { return entry.first < offset; });
        if (found == by_position.end() || found->first > block.next_start) continue;
        const auto [position, chosen] = *found;
        const std::string_view before(text.data() + block.colon_end, position - block.colon_end);
        if (before.find_first_of("\r\n") == std::string_view::npos) {
            insertions.push_back({position, "pass"});  // `if c: x = 1` became `if c: `
            continue;
        }
        const std::string_view header_indent(text.data() + block.header_indent_start,
                                             block.header_first - block.header_indent_start);
        switch (chosen->form) {
            case CutRange::Form::BeforeComment:
                insertions.push_back({position, "pass  "});
                break;
            case CutRange::Form::WholeLine:
                if (chosen->indent.size() > header_indent.size()) {
                    insertions.push_back({position, chosen->indent + "pass" + chosen->line_break});
                    break;
                }
                [[fallthrough]];
            case CutRange::Form::InLine:
                insertions.push_back({position, std::string(header_indent) + "    pass" + text_line_break(text)});
                break;
        }
    }
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const Insertion& a, const Insertion& b) { return a.position < b.position; });
    FilledText filled;
    filled.text.reserve(text.size() + insertions.size() * 16);
    std::size_t copied = 0;
    for (const Insertion& insertion : insertions) {
        filled.text.append(text, copied, insertion.position - copied);
        filled.text += insertion.text;
        copied = insertion.position;
    }
    filled.text.append(text, copied);
    shift_places(near, insertions);
    // Insertions go between statements, never into a string: a string moves by what was
    // inserted before it.
    std::vector<ByteSpan> strings = string_spans(*tokens);
    std::size_t next = 0;
    std::uint32_t shift = 0;
    for (ByteSpan& span : strings) {
        while (next < insertions.size() && insertions[next].position <= span.start) {
            shift += static_cast<std::uint32_t>(insertions[next++].text.size());
        }
        std::uint32_t inside = 0;  // conservatively kept within the string, should one be
        for (std::size_t k = next; k < insertions.size() && insertions[k].position < span.end; ++k) {
            inside += static_cast<std::uint32_t>(insertions[k].text.size());
        }
        span.start += shift;
        span.end += shift + inside;
    }
    filled.strings = std::move(strings);
    return filled;
}

}  // namespace

// Collapses the runs of blank lines in `text` that touch `near` (the places of the cuts),
// outside its string literals, given as `strings` when already known. Files often hold no
// run to collapse after their cuts: they are spared tokenizing and copying.
void tidy_blank_lines(std::string& text, const std::optional<std::vector<ByteSpan>>& strings,
                      std::span<const ByteSpan> near) {
    if (near.empty() || !has_three_blank_lines(text)) return;
    if (strings) {
        text = collapse_blank_lines_near(text, *strings, near);
    } else if (const auto tokens = tokenize(text)) {
        text = collapse_blank_lines_near(text, string_spans(*tokens), near);
    }
}

FileRemoval remove_definitions(std::string_view text, std::string_view path, const std::vector<Finding>& findings,
                               std::vector<std::string>& messages) {
    FileRemoval result;
    result.text = std::string(text);
    std::vector<Finding> cut = keep_shared_statements(findings, path, messages);
    // A class body runs when the class is defined: a value there that may do something
    // (`_handle = atexit.register(cleanup)`) would go with the class.
    std::erase_if(cut, [&](const Finding& finding) {
        if (finding.kind != DefinitionKind::Class || finding.span_start >= finding.span_end ||
            finding.span_end > text.size())
            return false;
        const std::string_view statement = text.substr(finding.span_start, finding.span_end - finding.span_start);
        const auto effect = class_body_effect(statement);
        if (!effect) return false;
        std::string_view line = statement.substr(*effect);
        line = line.substr(0, line.find_first_of("\r\n"));
        messages.push_back(std::string(path) + ":" + finding.name + ": kept, its body runs `" + std::string(line) +
                           "` when the class is defined");
        return true;
    });
    for (Finding& finding : cut) {
        // Only the binding of a value that may do something goes; the value stays.
        if (finding.kind != DefinitionKind::Variable || finding.span_start >= finding.span_end ||
            finding.span_end > text.size())
            continue;
        const auto value = effectful_value_start(text.substr(finding.span_start, finding.span_end - finding.span_start));
        if (value) finding.span_end = finding.span_start + *value;
    }
    const std::vector<Finding> plan = plan_removals(cut);
    if (plan.empty()) return result;

    // Decorators lie before their definition; cutting from the end keeps every byte before
    // the current span unchanged, so their offsets in the original text stay valid. Only
    // they make a cut start before its span, and the analysis knows which definitions have
    // any: the text is tokenized to find where they begin only when one of them is cut.
    // Most files are spared that pass.
    const bool any_decorated =
        std::any_of(plan.begin(), plan.end(), [](const Finding& finding) { return finding.decorated; });
    const auto original_tokens = any_decorated ? tokenize(text) : std::nullopt;
    std::vector<CutMark> marks;
    WorkingText working(text);
    std::string scratch;
    for (const Finding& finding : plan) {
        const std::string prefix = std::string(path) + ":" + finding.name + ": ";
        if (finding.span_start > finding.span_end || finding.span_end > working.size() ||
            is_continuation_byte(working, finding.span_start) || is_continuation_byte(working, finding.span_end)) {
            messages.push_back(prefix + "invalid span after edits");
            continue;
        }
        const std::string_view statement = working.view(finding.span_start, finding.span_end, scratch);
        if (!finding.name.empty() && statement.find(finding.name) == std::string_view::npos) {
            messages.push_back(prefix + "span no longer contains name (file may have changed)");
            continue;
        }

        const std::uint32_t first = original_tokens && finding.decorated
                                        ? decorated_start(*original_tokens, finding.span_start)
                                        : finding.span_start;
        const CutRange cut = compute_cut_range(working, first, finding.span_end);
        const std::size_t size_before = working.size();
        working.erase(cut.start, cut.stop);
        // Marks inside the cut move to its start. As cuts go backwards these are the latest
        // marks, and no mark lies before the cut (for spans of one parse of the text; should
        // one do, it is kept consistent, and the re-parse of the result judges the rest).
        const std::size_t start_from_end = working.size() - cut.start;
        for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
            const std::size_t position = size_before - it->from_end;
            if (position >= cut.stop) break;
            it->from_end = position >= cut.start ? start_from_end : it->from_end - (cut.stop - cut.start);
        }
        marks.push_back({start_from_end, cut.form, cut.indent, cut.line_break});
        result.removed.push_back(finding);
    }

    result.text = working.str();
    // A text that parses has no block left without a statement: in the token stream every
    // ":" that ends a logical line is then followed by an INDENT. So where no run of blank
    // lines is left to tidy either, one parse shows that the text needs nothing more and
    // validates it too, where filling would tokenize it and the caller then parse it.
    // Many files come out of their cuts this way; the rest pay for one parse more.
    if (!marks.empty() && !has_three_blank_lines(result.text) &&
        parses_as_python(result.text)) {
        result.known_valid = true;
        return result;
    }
    std::vector<ByteSpan> near;  // where the cuts were
    near.reserve(marks.size());
    for (const CutMark& mark : marks) {
        const auto place = static_cast<std::uint32_t>(result.text.size() - mark.from_end);
        near.push_back({place, place});
    }
    std::optional<std::vector<ByteSpan>> strings;
    if (!marks.empty()) {
        FilledText filled = fill_empty_blocks(result.text, marks, near);
        result.text = std::move(filled.text);
        strings = std::move(filled.strings);
    }
    tidy_blank_lines(result.text, strings, near);
    return result;
}

bool parses_as_python(std::string_view text) {
    return std::holds_alternative<py::ParsedModule>(py::parse_module(text));
}

}  // namespace vestigo
