/*
 * Judges from tokens alone, with no syntax tree, whether cutting an assignment or a class would
 * lose code that runs. effectful_value_start looks at one assignment; class_body_effect walks a
 * class line by line, uses block depth to pass over function bodies, and hands lines with an "="
 * to effectful_value_start until one reports an effect. No state is kept between calls.
 */
#include "fix/effect_values.h"

#include "fix/token_layout.h"

namespace vestigo {
namespace {

using py::TokenKind;

/// Whether a token ends an expression, so that "(" or "[" right after it calls or
/// subscripts it rather than opening a display.
bool ends_operand(TokenKind kind) {
    switch (kind) {
        case TokenKind::Name:
        case TokenKind::String:
        case TokenKind::FStringEnd:
        case TokenKind::RightParen:
        case TokenKind::RightBracket:
        case TokenKind::RightBrace:
        case TokenKind::None:
        case TokenKind::True:
        case TokenKind::False:
        case TokenKind::Ellipsis:
        case TokenKind::Number:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<std::uint32_t> effectful_value_start(std::string_view statement) {
    const auto tokens = tokenize(statement);
    if (!tokens) return std::nullopt;
    // The value follows the last "=" outside brackets: `a = b = f()`, `x: T = f()`.
    std::size_t value = 0;
    int depth = 0;
    for (std::size_t k = 0; k < tokens->size(); ++k) {
        switch ((*tokens)[k].kind) {
            case TokenKind::LeftParen:
            case TokenKind::LeftBracket:
            case TokenKind::LeftBrace:
                ++depth;
                break;
            case TokenKind::RightParen:
            case TokenKind::RightBracket:
            case TokenKind::RightBrace:
                --depth;
                break;
            case TokenKind::Equal:
                // The depth test leaves out keyword arguments: in `a = f(k=1)` value stays at `f`.
                if (depth == 0) value = k + 1;
                break;
            default:
                break;
        }
    }
    // Zero can stand for "no binding" because a counted "=" sets value to at least 1.
    if (value == 0 || value >= tokens->size()) return std::nullopt;
    for (std::size_t k = value; k < tokens->size(); ++k) {
        const TokenKind kind = (*tokens)[k].kind;
        // In `x = (a, b)` the "(" opens the value and only groups; in `x = f(1)` it follows a
        // Name, so it is a call.
        const bool after_operand = k > value && ends_operand((*tokens)[k - 1].kind);
        const bool effect = kind == TokenKind::Await || kind == TokenKind::Yield || kind == TokenKind::ColonEqual ||
                            kind == TokenKind::Dot ||
                            ((kind == TokenKind::LeftParen || kind == TokenKind::LeftBracket) && after_operand);
        // The offset is that of the whole value, not of the effect inside it: `x = [g(1)]` gives
        // 4, the outer "[".
        if (effect) return (*tokens)[value].start;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> class_body_effect(std::string_view statement) {
    const auto tokens = tokenize(statement);
    if (!tokens) return std::nullopt;
    int depth = 0;
    int skipped_body = -1;  // the depth of a function header whose body is not run now
    bool function_header = false;  // the last line was one: an indented block is its body
    std::size_t line_start = 0;
    bool header = true;  // the class's own header line
    for (std::size_t k = 0; k < tokens->size(); ++k) {
        const TokenKind kind = (*tokens)[k].kind;
        if (kind == TokenKind::Indent || kind == TokenKind::Dedent) {
            // Taken before depth goes up: a `def` at depth 1 stores 1, its body runs at 2, and the
            // dedent back to 1 ends the skip.
            if (kind == TokenKind::Indent && function_header && skipped_body < 0) skipped_body = depth;
            function_header = false;
            depth += kind == TokenKind::Indent ? 1 : -1;
            if (skipped_body >= 0 && depth <= skipped_body) skipped_body = -1;
            // The line begins after this token; otherwise lead would be an Indent or Dedent and a
            // `def` would go unrecognised.
            line_start = k + 1;
            continue;
        }
        if (kind != TokenKind::Newline) continue;
        const std::size_t first = line_start;
        line_start = k + 1;
        function_header = false;
        if (header) {
            header = false;
            continue;
        }
        if (skipped_body >= 0 || first >= k) continue;
        const TokenKind lead = (*tokens)[first].kind;
        const bool function = lead == TokenKind::Def ||
                              (lead == TokenKind::Async && first + 1 < k && (*tokens)[first + 1].kind == TokenKind::Def);
        if (function) {
            function_header = true;  // `def f(): return g()` has no block to skip
            continue;
        }
        bool assignment = false;
        // Only a cheap filter before tokenizing the line again: `f(a=1)` passes it too, and
        // effectful_value_start then finds no binding.
        for (std::size_t j = first; j < k && !assignment; ++j) assignment = (*tokens)[j].kind == TokenKind::Equal;
        if (!assignment) continue;
        const std::uint32_t begin = (*tokens)[first].start;
        const std::string_view line = statement.substr(begin, (*tokens)[k].start - begin);
        // Gives where the assignment starts in the whole class text, not where its value does.
        if (effectful_value_start(line)) return begin;
    }
    return std::nullopt;
}

}  // namespace vestigo
