#pragma once
// The parser's shared state, split over parse_*.cc by grammar area. A hand-written
// recursive-descent parser following CPython 3.13's grammar (Grammar/python.gram).
//
// Error discipline: the first error is kept in `error_` and ends the parse; nothing is
// recovered. Every parse_* function returns nullptr (or false) exactly when it failed, and
// callers return at once. Recursion is bounded by a DepthGuard on every recursive rule, so
// deep input becomes "too complex" rather than a stack overflow.
//
// Tokens are pulled from the lexer into a window that is trimmed at statement starts, so
// rules may look ahead or backtrack within a statement.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/arena.h"
#include "python/ast.h"
#include "python/lexer.h"
#include "python/syntax_error.h"
#include "python/token.h"

namespace vestigo::py::detail {

/// How deep recursive rules may nest before the input counts as too complex. Each level
/// costs a handful of frames; this keeps far below an 8 MiB stack even under sanitizers.
inline constexpr int MAX_PARSE_DEPTH = 1000;

/// LIFO scratch storage for building node lists: push items, then take() everything pushed
/// since a mark into the arena. Nested lists finish before their parent resumes.
class Scratch {
public:
    std::size_t mark() const { return items_.size(); }
    void push(void* item) { items_.push_back(item); }
    template <class T>
    ast::Span<T> take(Arena& arena, std::size_t mark) {
        static_assert(sizeof(T) == sizeof(void*));
        std::uint32_t count = static_cast<std::uint32_t>(items_.size() - mark);
        ast::Span<T> span;
        if (count) {
            span.data = static_cast<T*>(arena.allocate(sizeof(T) * count, alignof(T)));
            for (std::uint32_t i = 0; i < count; ++i) span.data[i] = reinterpret_cast<T>(items_[mark + i]);
            span.size = count;
        }
        items_.resize(mark);
        return span;
    }
    void* at(std::size_t i) const { return items_[i]; }
    void truncate(std::size_t mark) { items_.resize(mark); }

private:
    std::vector<void*> items_;
};

/// Where a target appears; decides the error wording and what may be assigned.
enum class TargetUse { Assign, AugAssign, Delete, For, With, Comprehension, NamedExpr, Annotation };

class Parser {
public:
    Parser(std::string_view source, Arena& arena);

    /// file: [statements] ENDMARKER
    ast::Module* parse_file();
    std::optional<SyntaxError>& error() { return error_; }

    // ---- tokens (parser.cc) ----
    const Token& tok(std::size_t ahead = 0) {
        if (pos_ + ahead >= window_.size()) fill(pos_ + ahead);
        return window_[pos_ + ahead];
    }
    TokenKind kind(std::size_t ahead = 0) { return tok(ahead).kind; }
    bool at(TokenKind k) { return kind() == k; }
    /// The current token is the Name `word` (a soft keyword such as match, case, type).
    bool at_soft(std::string_view word, std::size_t ahead = 0) {
        const Token& t = tok(ahead);
        return t.kind == TokenKind::Name && t.text(src_) == word;
    }
    Token bump() {
        Token t = tok();
        if (t.kind != TokenKind::EndMarker && t.kind != TokenKind::Error) {
            ++pos_;
            ++consumed_;
            if (t.kind != TokenKind::Newline && t.kind != TokenKind::Indent && t.kind != TokenKind::Dedent) prev_end_ = t.end;
            if (pos_ >= WINDOW_TRIM && marks_ == 0) trim_window();
        }
        return t;
    }
    bool eat(TokenKind k) {
        if (!at(k)) return false;
        bump();
        return true;
    }
    /// Consumes `k` or records "expected '...'" and returns false.
    bool expect(TokenKind k);
    std::uint32_t here() { return tok().start; }
    std::string_view text(const Token& t) const { return t.text(src_); }

    bool failed() const { return error_.has_value(); }
    /// Records `message` at `offset` unless an error is already recorded; returns nullptr
    /// so callers can `return fail(...)`.
    std::nullptr_t fail(std::string message, std::uint32_t offset);
    /// "invalid syntax" (or the lexer's error) at the current token.
    std::nullptr_t fail_syntax();

    /// A backtracking point: the token position and the scratch lists' sizes.
    struct Mark {
        std::size_t pos;
        std::uint32_t prev_end;
        std::size_t scratch;
        std::size_t scratch2;
    };
    Mark mark() { ++marks_; return {pos_, prev_end_, scratch_.mark(), scratch2_.mark()}; }
    /// Back to `m`, forgetting the error and every list item pushed since.
    void reset(Mark m) {
        pos_ = m.pos;
        prev_end_ = m.prev_end;
        scratch_.truncate(m.scratch);
        scratch2_.truncate(m.scratch2);
        error_.reset();
    }
    void release() { --marks_; }

    // ---- node helpers ----
    template <class T, class K>
    T* make(K kind, std::uint32_t start) {
        T* n = arena_.make<T>();
        n->kind = kind;
        n->start = start;
        n->end = prev_end_;
        return n;
    }
    template <class T>
    T* make_located(std::uint32_t start) {
        T* n = arena_.make<T>();
        n->start = start;
        n->end = prev_end_;
        return n;
    }
    ast::Identifier identifier(const Token& t);
    ast::Name* make_name(const Token& t, ast::ExprContext ctx);

    // ---- statements (parse_statements.cc) ----
    bool parse_statement(Scratch& into);
    bool parse_simple_statements(Scratch& into);
    ast::Stmt* parse_simple_statement();
    ast::Stmt* parse_compound_statement();
    bool parse_block(ast::Span<ast::Stmt*>& out);
    ast::Stmt* parse_expression_statement();
    ast::Stmt* parse_function_def(std::uint32_t start, ast::Span<ast::Expr*> decorators, bool is_async);
    ast::Stmt* parse_class_def(ast::Span<ast::Expr*> decorators);
    ast::Stmt* parse_decorated();
    ast::Stmt* parse_if();
    ast::Stmt* parse_while();
    ast::Stmt* parse_for(std::uint32_t start, bool is_async);
    ast::Stmt* parse_with(std::uint32_t start, bool is_async);
    ast::Stmt* parse_try();
    ast::Stmt* parse_match();
    ast::Stmt* parse_match_cases(std::uint32_t start, ast::Expr* subject);
    ast::Stmt* parse_import();
    ast::Stmt* parse_from_import();
    ast::Stmt* parse_type_alias();
    bool parse_else_block(ast::Span<ast::Stmt*>& out);

    // ---- expressions (parse_expressions.cc) ----
    ast::Expr* parse_expression();             // expression (ternary or lambda)
    ast::Expr* parse_expressions();            // expression (',' expression)* [','] -> Tuple
    ast::Expr* parse_named_expression();       // NAME ':=' expression | expression
    ast::Expr* parse_star_expressions();       // star_expression (',' ...)* [',']
    ast::Expr* parse_star_expression();        // '*' bitwise_or | expression
    ast::Expr* parse_star_named_expression();  // '*' bitwise_or | named_expression
    ast::Expr* parse_yield_expression();
    ast::Expr* parse_disjunction();
    ast::Expr* parse_conjunction();
    ast::Expr* parse_inversion();
    ast::Expr* parse_comparison();
    ast::Expr* parse_bitwise_or();
    ast::Expr* parse_binary(int min_precedence);
    ast::Expr* parse_factor();
    ast::Expr* parse_power();
    ast::Expr* parse_primary();
    ast::Expr* parse_trailers(ast::Expr* value);
    ast::Expr* parse_atom();
    ast::Expr* parse_paren_atom();
    ast::Expr* parse_bracket_atom();
    ast::Expr* parse_brace_atom();
    ast::Expr* parse_lambda();
    ast::Expr* parse_slices();
    ast::Expr* parse_slice();
    ast::Expr* parse_number(const Token& t);
    /// for_if_clauses after an element; returns an empty span on failure (check failed()).
    ast::Span<ast::Comprehension*> parse_comprehension_clauses();
    /// star_targets as a `for` loop or comprehension writes them (up to `in`).
    ast::Expr* parse_star_targets();
    ast::Expr* parse_star_target();

    // ---- arguments and parameters (parse_arguments.cc) ----
    bool parse_call_arguments(ast::Span<ast::Expr*>& args, ast::Span<ast::Keyword*>& keywords,
                              bool allow_genexp);
    ast::Arguments* parse_parameters(bool lambda, TokenKind closer);
    bool parse_type_params(ast::Span<ast::TypeParam*>& out);

    // ---- patterns (parse_patterns.cc) ----
    ast::Pattern* parse_patterns();
    ast::Pattern* parse_pattern();
    ast::Pattern* parse_or_pattern();
    ast::Pattern* parse_closed_pattern();
    ast::Pattern* parse_sequence_pattern(TokenKind closer, std::uint32_t start);
    ast::Pattern* parse_mapping_pattern();
    ast::Pattern* parse_class_pattern(ast::Expr* cls, std::uint32_t start);
    ast::Expr* parse_literal_expression_for_pattern(bool& is_singleton, ast::ConstantKind& singleton);
    ast::Pattern* parse_star_pattern();

    // ---- strings (parse_strings.cc) ----
    ast::Expr* parse_strings();
    bool parse_fstring(std::size_t values_mark, std::string& pending, std::uint32_t& pending_start);
    ast::Expr* parse_fstring_replacement_field(std::string_view raw_prefix_check, bool raw);
    std::string debug_text_between(std::uint32_t from, std::uint32_t to) const;
    ast::Expr* parse_format_spec(bool raw);

    // ---- targets and checks (syntax_checks.cc) ----
    /// Checks that `e` may be assigned (or deleted) and sets its context; fails otherwise.
    bool set_target_context(ast::Expr* e, TargetUse use);
    /// The Python-facing description of an expression kind, e.g. "function call".
    static std::string_view describe(const ast::Expr* e);
    /// Rejects a starred expression where it may not stand alone.
    bool check_no_bare_starred(const ast::Expr* e);

    struct DepthGuard {
        Parser& parser;
        bool ok;
        explicit DepthGuard(Parser& p) : parser(p), ok(++p.depth_ <= MAX_PARSE_DEPTH) {
            if (!ok) p.fail("too many nested parentheses or expressions (too complex)", p.here());
        }
        ~DepthGuard() { --parser.depth_; }
    };

    std::string_view src_;
    Lexer lexer_;
    Arena& arena_;
    std::vector<Token> window_;
    std::size_t pos_ = 0;
    std::size_t consumed_ = 0;  // tokens consumed so far, for progress checks
    std::uint32_t prev_end_ = 0;
    int marks_ = 0;
    bool match_committed_ = false;  // parse_match got past `match subject:` NEWLINE
    int depth_ = 0;
    std::optional<SyntaxError> error_;
    Scratch scratch_;   // statement, expression and pattern lists
    Scratch scratch2_;  // the second list of paired lists (keywords, values, ...)
    // The four lists of a parameter list, kept from one function to the next: a lambda in a
    // default value fills them above the outer list's items and takes its own back.
    struct ParameterLists {
        Scratch positional, kwonly, defaults, kw_defaults;
    };
    ParameterLists parameters_;
    std::string string_buffer_;

    /// Drops consumed tokens from the window; only while no backtracking mark is active.
    /// References from tok() do not survive a bump().
    void trim_window() {
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
    }
    static constexpr std::size_t WINDOW_TRIM = 1024;

private:
    void fill(std::size_t index);
};

}  // namespace vestigo::py::detail
