#include "fix/removal_edits.h"

#include <algorithm>

#include "fix/blank_lines.h"
#include "fix/cut_range.h"
#include "fix/token_layout.h"

namespace vestigo {
namespace {

bool is_continuation_byte(std::string_view text, std::uint32_t offset) {
    return offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80;
}

/// Where a cut was made, in the coordinates of the final text.
struct CutMark {
    std::uint32_t position = 0;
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

/// Puts `pass` into every block that the cuts left without a statement, where the first
/// statement cut from it was, at that statement's indentation.
std::string fill_empty_blocks(std::string text, const std::vector<CutMark>& marks) {
    const auto tokens = tokenize(text);
    if (!tokens) return text;  // cannot happen for cuts of whole statements; the caller verifies
    struct Insertion {
        std::uint32_t position;
        std::string text;
    };
    std::vector<Insertion> insertions;
    for (const EmptyBlock& block : empty_blocks(text, *tokens)) {
        // The earliest cut inside the header's empty body; among cuts that met at one place
        // the one made last started earliest, so it is the body's first statement.
        const CutMark* chosen = nullptr;
        for (const CutMark& mark : marks) {
            if (mark.position < block.colon_end || mark.position > block.next_start) continue;
            if (!chosen || mark.position <= chosen->position) chosen = &mark;
        }
        if (!chosen) continue;
        const std::string_view before(text.data() + block.colon_end, chosen->position - block.colon_end);
        if (before.find_first_of("\r\n") == std::string_view::npos) {
            insertions.push_back({chosen->position, "pass"});  // `if c: x = 1` became `if c: `
            continue;
        }
        const std::string_view header_indent(text.data() + block.header_indent_start,
                                              block.header_first - block.header_indent_start);
        switch (chosen->form) {
            case CutRange::Form::BeforeComment:
                insertions.push_back({chosen->position, "pass  "});
                break;
            case CutRange::Form::WholeLine:
                if (chosen->indent.size() > header_indent.size()) {
                    insertions.push_back({chosen->position, chosen->indent + "pass" + chosen->line_break});
                    break;
                }
                [[fallthrough]];
            case CutRange::Form::InLine:
                insertions.push_back({chosen->position, std::string(header_indent) + "    pass" + text_line_break(text)});
                break;
        }
    }
    for (auto it = insertions.rbegin(); it != insertions.rend(); ++it) text.insert(it->position, it->text);
    return text;
}

}  // namespace

FileRemoval remove_definitions(std::string_view text, std::string_view path, const std::vector<Finding>& findings,
                               std::vector<std::string>& messages) {
    FileRemoval result;
    result.text = std::string(text);
    const std::vector<Finding> plan = plan_removals(findings);
    if (plan.empty()) {
        result.text = collapse_blank_lines(result.text);
        return result;
    }

    // Decorators lie before their definition; cutting from the end keeps every byte before
    // the current span unchanged, so their offsets in the original text stay valid.
    const auto original_tokens = tokenize(text);
    std::vector<CutMark> marks;
    std::string& working = result.text;
    for (const Finding& finding : plan) {
        const std::string prefix = std::string(path) + ":" + finding.name + ": ";
        const std::uint32_t length = static_cast<std::uint32_t>(working.size());
        if (finding.span_start > finding.span_end || finding.span_end > length ||
            is_continuation_byte(working, finding.span_start) || is_continuation_byte(working, finding.span_end)) {
            messages.push_back(prefix + "invalid span after edits");
            continue;
        }
        const std::string_view statement(working.data() + finding.span_start, finding.span_end - finding.span_start);
        if (!finding.name.empty() && statement.find(finding.name) == std::string_view::npos) {
            messages.push_back(prefix + "span no longer contains name (file may have changed)");
            continue;
        }

        const std::uint32_t first =
            original_tokens ? decorated_start(*original_tokens, finding.span_start) : finding.span_start;
        const CutRange cut = compute_cut_range(working, first, finding.span_end);
        working.erase(cut.start, cut.stop - cut.start);
        const std::uint32_t removed_bytes = cut.stop - cut.start;
        for (CutMark& mark : marks) {
            if (mark.position >= cut.stop)
                mark.position -= removed_bytes;
            else if (mark.position > cut.start)
                mark.position = cut.start;
        }
        marks.push_back({cut.start, cut.form, cut.indent, cut.line_break});
        result.removed.push_back(finding);
    }

    if (!marks.empty()) working = fill_empty_blocks(std::move(working), marks);
    working = collapse_blank_lines(working);
    return result;
}

std::string collapse_blank_lines(std::string_view text) {
    const auto tokens = tokenize(text);
    if (!tokens) return std::string(text);
    const std::vector<ByteSpan> strings = string_spans(*tokens);
    return collapse_blank_lines_outside(text, strings);
}

}  // namespace vestigo
