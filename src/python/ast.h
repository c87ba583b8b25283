#pragma once
// The syntax tree of one Python module, with the node kinds and fields of Python's `ast`
// module (3.13). Every statement, expression, pattern, type parameter, argument, keyword,
// alias and except handler carries a byte range [start, end) into the source text as read
// (a byte-order mark counts three bytes).
//
// Walking: each group (Stmt, Expr, Pattern, TypeParam) has a base with a `kind`; switch on
// it and `as<T>()` to the concrete struct. A few kinds share one struct where Python's do
// too, field for field: FunctionDef/AsyncFunctionDef, For/AsyncFor, With/AsyncWith and
// Try/TryStar. Nodes live in an Arena and are never destroyed one by one.
//
// Conventions:
// - Lists are `Span<T>` (pointer + count) into the arena; an empty list has size 0.
// - An optional node is a null pointer; an optional identifier is an empty string_view
//   (identifiers are never empty).
// - Identifiers are views into the source, or arena copies when NFKC normalisation changed
//   them. String constants hold the decoded value (an arena copy or a source view).

#include <cassert>
#include <cstdint>
#include <string_view>

namespace vestigo::py::ast {

/// An immutable view of `size` values in the arena.
template <class T>
struct Span {
    T* data = nullptr;
    std::uint32_t size = 0;

    T* begin() const { return data; }
    T* end() const { return data + size; }
    bool empty() const { return size == 0; }
    T& operator[](std::uint32_t i) const {
        assert(i < size);
        return data[i];
    }
};

using Identifier = std::string_view;

enum class StmtKind : std::uint8_t {
#define STMT(name) name,
#include "python/ast_nodes.def"
#undef STMT
};
enum class ExprKind : std::uint8_t {
#define EXPR(name) name,
#include "python/ast_nodes.def"
#undef EXPR
};
enum class PatternKind : std::uint8_t {
#define PATTERN(name) name,
#include "python/ast_nodes.def"
#undef PATTERN
};
enum class TypeParamKind : std::uint8_t {
#define TYPE_PARAM(name) name,
#include "python/ast_nodes.def"
#undef TYPE_PARAM
};

/// Python's class name of each kind, e.g. "AsyncFunctionDef", "Name", "MatchAs".
std::string_view kind_name(StmtKind kind);
std::string_view kind_name(ExprKind kind);
std::string_view kind_name(PatternKind kind);
std::string_view kind_name(TypeParamKind kind);

enum class ExprContext : std::uint8_t { Load, Store, Del };
enum class BoolOperator : std::uint8_t { And, Or };
enum class Operator : std::uint8_t {
    Add, Sub, Mult, MatMult, Div, Mod, Pow, LShift, RShift, BitOr, BitXor, BitAnd, FloorDiv
};
enum class UnaryOperator : std::uint8_t { Invert, Not, UAdd, USub };
enum class CmpOperator : std::uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };

/// Python's class names of the operators, e.g. "Add", "NotIn", "Store".
std::string_view operator_name(ExprContext op);
std::string_view operator_name(BoolOperator op);
std::string_view operator_name(Operator op);
std::string_view operator_name(UnaryOperator op);
std::string_view operator_name(CmpOperator op);

/// A byte range [start, end) into the source.
struct Located {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// Group bases. `as<T>()` asserts that the kind belongs to T.
#define VESTIGO_AST_GROUP(Base, KindEnum, ...)                             \
    struct Base : Located {                                               \
        KindEnum kind{};                                                  \
        __VA_ARGS__                                                       \
        template <class T> const T* as() const {                          \
            assert(T::has_kind(kind));                                    \
            return static_cast<const T*>(this);                           \
        }                                                                 \
        template <class T> T* as() {                                      \
            assert(T::has_kind(kind));                                    \
            return static_cast<T*>(this);                                 \
        }                                                                 \
        template <class T> const T* as_if() const {                       \
            return T::has_kind(kind) ? static_cast<const T*>(this) : nullptr; \
        }                                                                 \
    };
VESTIGO_AST_GROUP(Stmt, StmtKind)
// `parenthesized`: the expression was written inside its own parentheses, e.g. `(a)`.
VESTIGO_AST_GROUP(Expr, ExprKind, bool parenthesized = false;)
VESTIGO_AST_GROUP(Pattern, PatternKind)
VESTIGO_AST_GROUP(TypeParam, TypeParamKind)
#undef VESTIGO_AST_GROUP

#define VESTIGO_AST_KIND(Group, name) \
    static constexpr bool has_kind(Group##Kind k) { return k == Group##Kind::name; }
#define VESTIGO_AST_KIND2(Group, a, b) \
    static constexpr bool has_kind(Group##Kind k) { return k == Group##Kind::a || k == Group##Kind::b; }

// ---- Helper nodes -------------------------------------------------------------------

/// One parameter: `name: annotation`.
struct Arg : Located {
    Identifier arg;
    Expr* annotation = nullptr;
};

/// A parameter list. kw_defaults has one entry per kwonlyarg (null when it has none);
/// defaults belong to the last positional parameters (posonlyargs then args).
struct Arguments : Located {
    Span<Arg*> posonlyargs;
    Span<Arg*> args;
    Arg* vararg = nullptr;
    Span<Arg*> kwonlyargs;
    Span<Expr*> kw_defaults;
    Arg* kwarg = nullptr;
    Span<Expr*> defaults;
};

/// `arg=value` in a call or class header; `arg` is empty for `**value`.
struct Keyword : Located {
    Identifier arg;
    Expr* value = nullptr;
};

/// `name as asname` of an import; `name` may be dotted ("a.b.c") or "*".
struct Alias : Located {
    Identifier name;
    Identifier asname;
};

struct WithItem {
    Expr* context_expr = nullptr;
    Expr* optional_vars = nullptr;
};

/// `[async] for target in iter if ifs...` inside a comprehension.
struct Comprehension {
    Expr* target = nullptr;
    Expr* iter = nullptr;
    Span<Expr*> ifs;
    bool is_async = false;
};

struct ExceptHandler : Located {
    Expr* type = nullptr;
    Identifier name;
    Span<Stmt*> body;
};

struct MatchCase {
    Pattern* pattern = nullptr;
    Expr* guard = nullptr;
    Span<Stmt*> body;
};

// ---- Type parameters (def f[T](), class C[T], type X[T] = ...) ---------------------

struct TypeVar : TypeParam {
    VESTIGO_AST_KIND(TypeParam, TypeVar)
    Identifier name;
    Expr* bound = nullptr;
    Expr* default_value = nullptr;
};
struct ParamSpec : TypeParam {
    VESTIGO_AST_KIND(TypeParam, ParamSpec)
    Identifier name;
    Expr* default_value = nullptr;
};
struct TypeVarTuple : TypeParam {
    VESTIGO_AST_KIND(TypeParam, TypeVarTuple)
    Identifier name;
    Expr* default_value = nullptr;
};

// ---- Statements ---------------------------------------------------------------------

struct Module {
    Span<Stmt*> body;
};

/// FunctionDef and AsyncFunctionDef. The range starts at `def`/`async`, after decorators.
struct FunctionDef : Stmt {
    VESTIGO_AST_KIND2(Stmt, FunctionDef, AsyncFunctionDef)
    bool is_async() const { return kind == StmtKind::AsyncFunctionDef; }
    Identifier name;
    Arguments* args = nullptr;
    Span<Stmt*> body;
    Span<Expr*> decorator_list;
    Expr* returns = nullptr;
    Span<TypeParam*> type_params;
};
/// The range starts at `class`, after decorators.
struct ClassDef : Stmt {
    VESTIGO_AST_KIND(Stmt, ClassDef)
    Identifier name;
    Span<Expr*> bases;
    Span<Keyword*> keywords;
    Span<Stmt*> body;
    Span<Expr*> decorator_list;
    Span<TypeParam*> type_params;
};
struct Return : Stmt {
    VESTIGO_AST_KIND(Stmt, Return)
    Expr* value = nullptr;
};
struct Delete : Stmt {
    VESTIGO_AST_KIND(Stmt, Delete)
    Span<Expr*> targets;
};
/// `a = b = value`: targets are a and b.
struct Assign : Stmt {
    VESTIGO_AST_KIND(Stmt, Assign)
    Span<Expr*> targets;
    Expr* value = nullptr;
};
struct TypeAlias : Stmt {
    VESTIGO_AST_KIND(Stmt, TypeAlias)
    Expr* name = nullptr;  // a Name in Store context
    Span<TypeParam*> type_params;
    Expr* value = nullptr;
};
struct AugAssign : Stmt {
    VESTIGO_AST_KIND(Stmt, AugAssign)
    Expr* target = nullptr;
    Operator op{};
    Expr* value = nullptr;
};
/// `simple` is 1 for a bare unparenthesised Name target.
struct AnnAssign : Stmt {
    VESTIGO_AST_KIND(Stmt, AnnAssign)
    Expr* target = nullptr;
    Expr* annotation = nullptr;
    Expr* value = nullptr;
    int simple = 0;
};
/// For and AsyncFor.
struct For : Stmt {
    VESTIGO_AST_KIND2(Stmt, For, AsyncFor)
    bool is_async() const { return kind == StmtKind::AsyncFor; }
    Expr* target = nullptr;
    Expr* iter = nullptr;
    Span<Stmt*> body;
    Span<Stmt*> orelse;
};
struct While : Stmt {
    VESTIGO_AST_KIND(Stmt, While)
    Expr* test = nullptr;
    Span<Stmt*> body;
    Span<Stmt*> orelse;
};
/// An `elif` is an If alone in its parent's orelse.
struct If : Stmt {
    VESTIGO_AST_KIND(Stmt, If)
    Expr* test = nullptr;
    Span<Stmt*> body;
    Span<Stmt*> orelse;
};
/// With and AsyncWith.
struct With : Stmt {
    VESTIGO_AST_KIND2(Stmt, With, AsyncWith)
    bool is_async() const { return kind == StmtKind::AsyncWith; }
    Span<WithItem*> items;
    Span<Stmt*> body;
};
struct Match : Stmt {
    VESTIGO_AST_KIND(Stmt, Match)
    Expr* subject = nullptr;
    Span<MatchCase*> cases;
};
struct Raise : Stmt {
    VESTIGO_AST_KIND(Stmt, Raise)
    Expr* exc = nullptr;
    Expr* cause = nullptr;
};
/// Try and TryStar (`except*`).
struct Try : Stmt {
    VESTIGO_AST_KIND2(Stmt, Try, TryStar)
    Span<Stmt*> body;
    Span<ExceptHandler*> handlers;
    Span<Stmt*> orelse;
    Span<Stmt*> finalbody;
};
struct Assert : Stmt {
    VESTIGO_AST_KIND(Stmt, Assert)
    Expr* test = nullptr;
    Expr* msg = nullptr;
};
struct Import : Stmt {
    VESTIGO_AST_KIND(Stmt, Import)
    Span<Alias*> names;
};
/// `from .mod import x`: module "mod" (empty when only dots), level 1.
struct ImportFrom : Stmt {
    VESTIGO_AST_KIND(Stmt, ImportFrom)
    Identifier module;
    Span<Alias*> names;
    int level = 0;
};
struct Global : Stmt {
    VESTIGO_AST_KIND(Stmt, Global)
    Span<Identifier> names;
};
struct Nonlocal : Stmt {
    VESTIGO_AST_KIND(Stmt, Nonlocal)
    Span<Identifier> names;
};
/// An expression statement (Python's `Expr`).
struct ExprStmt : Stmt {
    VESTIGO_AST_KIND(Stmt, Expr)
    Expr* value = nullptr;
};
struct Pass : Stmt {
    VESTIGO_AST_KIND(Stmt, Pass)
};
struct Break : Stmt {
    VESTIGO_AST_KIND(Stmt, Break)
};
struct Continue : Stmt {
    VESTIGO_AST_KIND(Stmt, Continue)
};

// ---- Expressions --------------------------------------------------------------------

struct BoolOp : Expr {
    VESTIGO_AST_KIND(Expr, BoolOp)
    BoolOperator op{};
    Span<Expr*> values;
};
struct NamedExpr : Expr {
    VESTIGO_AST_KIND(Expr, NamedExpr)
    Expr* target = nullptr;
    Expr* value = nullptr;
};
struct BinOp : Expr {
    VESTIGO_AST_KIND(Expr, BinOp)
    Expr* left = nullptr;
    Operator op{};
    Expr* right = nullptr;
};
struct UnaryOp : Expr {
    VESTIGO_AST_KIND(Expr, UnaryOp)
    UnaryOperator op{};
    Expr* operand = nullptr;
};
struct Lambda : Expr {
    VESTIGO_AST_KIND(Expr, Lambda)
    Arguments* args = nullptr;
    Expr* body = nullptr;
};
struct IfExp : Expr {
    VESTIGO_AST_KIND(Expr, IfExp)
    Expr* test = nullptr;
    Expr* body = nullptr;
    Expr* orelse = nullptr;
};
/// `{**m}` has a null key for m.
struct Dict : Expr {
    VESTIGO_AST_KIND(Expr, Dict)
    Span<Expr*> keys;
    Span<Expr*> values;
};
struct Set : Expr {
    VESTIGO_AST_KIND(Expr, Set)
    Span<Expr*> elts;
};
struct ListComp : Expr {
    VESTIGO_AST_KIND(Expr, ListComp)
    Expr* elt = nullptr;
    Span<Comprehension*> generators;
};
struct SetComp : Expr {
    VESTIGO_AST_KIND(Expr, SetComp)
    Expr* elt = nullptr;
    Span<Comprehension*> generators;
};
struct DictComp : Expr {
    VESTIGO_AST_KIND(Expr, DictComp)
    Expr* key = nullptr;
    Expr* value = nullptr;
    Span<Comprehension*> generators;
};
struct GeneratorExp : Expr {
    VESTIGO_AST_KIND(Expr, GeneratorExp)
    Expr* elt = nullptr;
    Span<Comprehension*> generators;
};
struct Await : Expr {
    VESTIGO_AST_KIND(Expr, Await)
    Expr* value = nullptr;
};
struct Yield : Expr {
    VESTIGO_AST_KIND(Expr, Yield)
    Expr* value = nullptr;
};
struct YieldFrom : Expr {
    VESTIGO_AST_KIND(Expr, YieldFrom)
    Expr* value = nullptr;
};
/// `a < b < c`: left a, ops [Lt, Lt], comparators [b, c].
struct Compare : Expr {
    VESTIGO_AST_KIND(Expr, Compare)
    Expr* left = nullptr;
    Span<CmpOperator> ops;
    Span<Expr*> comparators;
};
struct Call : Expr {
    VESTIGO_AST_KIND(Expr, Call)
    Expr* func = nullptr;
    Span<Expr*> args;
    Span<Keyword*> keywords;
};
/// One `{value!conversion:format_spec}` of an f-string. conversion is -1 (none) or the
/// code of 's', 'r' or 'a'; format_spec is a JoinedStr or null.
struct FormattedValue : Expr {
    VESTIGO_AST_KIND(Expr, FormattedValue)
    Expr* value = nullptr;
    int conversion = -1;
    Expr* format_spec = nullptr;
};
/// An f-string (with any implicitly concatenated neighbours): Constant str pieces and
/// FormattedValues.
struct JoinedStr : Expr {
    VESTIGO_AST_KIND(Expr, JoinedStr)
    Span<Expr*> values;
};

enum class ConstantKind : std::uint8_t { None, True, False, Ellipsis, Int, Float, Complex, Str, Bytes };

/// A literal. For Str the decoded UTF-8 value (lone surrogates as three-byte sequences);
/// for Bytes the raw byte values; for Int, Float and Complex the literal as written;
/// empty for the singletons.
struct Constant : Expr {
    VESTIGO_AST_KIND(Expr, Constant)
    ConstantKind value_kind{};
    std::string_view value;
};
struct Attribute : Expr {
    VESTIGO_AST_KIND(Expr, Attribute)
    Expr* value = nullptr;
    Identifier attr;
    ExprContext ctx{};
};
struct Subscript : Expr {
    VESTIGO_AST_KIND(Expr, Subscript)
    Expr* value = nullptr;
    Expr* slice = nullptr;
    ExprContext ctx{};
};
struct Starred : Expr {
    VESTIGO_AST_KIND(Expr, Starred)
    Expr* value = nullptr;
    ExprContext ctx{};
};
struct Name : Expr {
    VESTIGO_AST_KIND(Expr, Name)
    Identifier id;
    ExprContext ctx{};
};
struct List : Expr {
    VESTIGO_AST_KIND(Expr, List)
    Span<Expr*> elts;
    ExprContext ctx{};
};
struct Tuple : Expr {
    VESTIGO_AST_KIND(Expr, Tuple)
    Span<Expr*> elts;
    ExprContext ctx{};
};
struct Slice : Expr {
    VESTIGO_AST_KIND(Expr, Slice)
    Expr* lower = nullptr;
    Expr* upper = nullptr;
    Expr* step = nullptr;
};

// ---- Patterns (match/case) ----------------------------------------------------------

struct MatchValue : Pattern {
    VESTIGO_AST_KIND(Pattern, MatchValue)
    Expr* value = nullptr;
};
/// `None`, `True` or `False`.
struct MatchSingleton : Pattern {
    VESTIGO_AST_KIND(Pattern, MatchSingleton)
    ConstantKind value{};
};
struct MatchSequence : Pattern {
    VESTIGO_AST_KIND(Pattern, MatchSequence)
    Span<Pattern*> patterns;
};
/// `{key: pattern, **rest}`; rest is empty when absent.
struct MatchMapping : Pattern {
    VESTIGO_AST_KIND(Pattern, MatchMapping)
    Span<Expr*> keys;
    Span<Pattern*> patterns;
    Identifier rest;
};
struct MatchClass : Pattern {
    VESTIGO_AST_KIND(Pattern, MatchClass)
    Expr* cls = nullptr;
    Span<Pattern*> patterns;
    Span<Identifier> kwd_attrs;
    Span<Pattern*> kwd_patterns;
};
/// `*name`; name is empty for `*_`.
struct MatchStar : Pattern {
    VESTIGO_AST_KIND(Pattern, MatchStar)
    Identifier name;
};
/// `pattern as name`, a capture `name` (pattern null), or `_` (both absent).
struct MatchAs : Pattern {
    VESTIGO_AST_KIND(Pattern, MatchAs)
    Pattern* pattern = nullptr;
    Identifier name;
};
struct MatchOr : Pattern {
    VESTIGO_AST_KIND(Pattern, MatchOr)
    Span<Pattern*> patterns;
};

#undef VESTIGO_AST_KIND
#undef VESTIGO_AST_KIND2

}  // namespace vestigo::py::ast
