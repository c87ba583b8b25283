/*
 * Maps node kinds and operators of the syntax tree to their Python class names by table lookup.
 * Each enum value is used directly as an index, so a table must list its names in the order of its
 * enum in ast.h. The lookups do no range check and return views of string literals, which stay
 * valid for the whole run.
 */
#include "python/ast.h"

namespace vestigo::py::ast {

namespace {
// The kind tables expand the same list that defines the enums, so a new entry there reaches both
// in the same order.
constexpr std::string_view STMT_NAMES[] = {
#define STMT(name) #name,
#include "python/ast_nodes.def"
#undef STMT
};
constexpr std::string_view EXPR_NAMES[] = {
#define EXPR(name) #name,
#include "python/ast_nodes.def"
#undef EXPR
};
constexpr std::string_view PATTERN_NAMES[] = {
#define PATTERN(name) #name,
#include "python/ast_nodes.def"
#undef PATTERN
};
constexpr std::string_view TYPE_PARAM_NAMES[] = {
#define TYPE_PARAM(name) #name,
#include "python/ast_nodes.def"
#undef TYPE_PARAM
};
// From here on the tables are written by hand: a change to one of these enums needs the same
// change here.
constexpr std::string_view CONTEXT_NAMES[] = {"Load", "Store", "Del"};
constexpr std::string_view BOOL_NAMES[] = {"And", "Or"};
constexpr std::string_view OPERATOR_NAMES[] = {"Add", "Sub", "Mult", "MatMult", "Div", "Mod", "Pow",
                                               "LShift", "RShift", "BitOr", "BitXor", "BitAnd", "FloorDiv"};
constexpr std::string_view UNARY_NAMES[] = {"Invert", "Not", "UAdd", "USub"};
constexpr std::string_view CMP_NAMES[] = {"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};
}  // namespace

std::string_view kind_name(StmtKind kind) { return STMT_NAMES[static_cast<int>(kind)]; }
std::string_view kind_name(ExprKind kind) { return EXPR_NAMES[static_cast<int>(kind)]; }
std::string_view kind_name(PatternKind kind) { return PATTERN_NAMES[static_cast<int>(kind)]; }
std::string_view kind_name(TypeParamKind kind) { return TYPE_PARAM_NAMES[static_cast<int>(kind)]; }

std::string_view operator_name(ExprContext op) { return CONTEXT_NAMES[static_cast<int>(op)]; }
std::string_view operator_name(BoolOperator op) { return BOOL_NAMES[static_cast<int>(op)]; }
std::string_view operator_name(Operator op) { return OPERATOR_NAMES[static_cast<int>(op)]; }
std::string_view operator_name(UnaryOperator op) { return UNARY_NAMES[static_cast<int>(op)]; }
std::string_view operator_name(CmpOperator op) { return CMP_NAMES[static_cast<int>(op)]; }

}  // namespace vestigo::py::ast
