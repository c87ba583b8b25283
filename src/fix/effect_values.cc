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
                if (depth == 0) value = k + 1;
                break;
            default:
                break;
        }
    }
    if (value == 0 || value >= tokens->size()) return std::nullopt;
    for (std::size_t k = value; k < tokens->size(); ++k) {
        const TokenKind kind = (*tokens)[k].kind;
        const bool after_operand = k > value && ends_operand((*tokens)[k - 1].kind);
        const bool effect = kind == TokenKind::Await || kind == TokenKind::Yield || kind == TokenKind::ColonEqual ||
                            kind == TokenKind::Dot ||
                            ((kind == TokenKind::LeftParen || kind == TokenKind::LeftBracket) && after_operand);
        if (effect) return (*tokens)[value].start;
    }
    return std::nullopt;
}

}  // namespace vestigo
