#pragma once
// Binary operator precedence for the Pratt loop, lowest first. Boolean operators,
// comparisons and unary operators have rules of their own.

#include "python/ast.h"
#include "python/token.h"

namespace vestigo::py::detail {

enum Precedence : int {
    PREC_NONE = 0,
    PREC_BIT_OR,   // |
    PREC_BIT_XOR,  // ^
    PREC_BIT_AND,  // &
    PREC_SHIFT,    // << >>
    PREC_ARITH,    // + -
    PREC_TERM,     // * / // % @
};

/// The precedence of `kind` as a binary operator (PREC_NONE when it is none) and its node.
inline Precedence binary_operator(TokenKind kind, ast::Operator& op) {
    using ast::Operator;
    switch (kind) {
        case TokenKind::VerticalBar: op = Operator::BitOr; return PREC_BIT_OR;
        case TokenKind::CircumFlex: op = Operator::BitXor; return PREC_BIT_XOR;
        case TokenKind::Ampersand: op = Operator::BitAnd; return PREC_BIT_AND;
        case TokenKind::LeftShift: op = Operator::LShift; return PREC_SHIFT;
        case TokenKind::RightShift: op = Operator::RShift; return PREC_SHIFT;
        case TokenKind::Plus: op = Operator::Add; return PREC_ARITH;
        case TokenKind::Minus: op = Operator::Sub; return PREC_ARITH;
        case TokenKind::Star: op = Operator::Mult; return PREC_TERM;
        case TokenKind::Slash: op = Operator::Div; return PREC_TERM;
        case TokenKind::DoubleSlash: op = Operator::FloorDiv; return PREC_TERM;
        case TokenKind::Percent: op = Operator::Mod; return PREC_TERM;
        case TokenKind::At: op = Operator::MatMult; return PREC_TERM;
        default: return PREC_NONE;
    }
}

}  // namespace vestigo::py::detail
