#pragma once
// Decorators that register what they decorate. A framework that finds a handler through a
// registry calls it without any code of the tree naming it (`@app.route("/")`,
// `@admin.register(Book)`, `@f.register` of a single-dispatch function), so a definition
// under such a decorator is an entry point (EP013). A decorator defined in the tree is
// judged from its body: it registers when the decorated object escapes other than by being
// returned, called, read or wrapped. One from outside registers unless it is a known pure
// wrapper of the table in decorator_rules.cc.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "python/ast.h"

namespace vestigo {

/// How a function of the tree treats the object it decorates, as bits.
enum DecoratorVerdict : std::uint8_t {
    /// Used bare (`@deco`), the function lets its decorated parameter escape.
    REGISTERS_BARE = 1,
    /// Used called (`@deco(...)`), what it returns lets the decorated object escape: it
    /// returns an inner function whose parameter escapes, or something else than an inner
    /// function, which is not known.
    REGISTERS_CALLED = 2,
};

/// The verdict bits of `def` as a decorator; `is_method` skips its first parameter (self
/// or cls) when looking for the decorated one.
std::uint8_t judge_decorator(const py::ast::FunctionDef& def, bool is_method);

/// The decorator as written, reduced to its dotted names: `@app.route("/")` gives
/// "app.route()", `@property` gives "property", `@x[0].register` gives "register". The
/// trailing "()" marks a decorator that is called before it decorates.
std::string decorator_path(const py::ast::Expr* decorator);

/// Whether a decorator from outside the tree is known only to wrap (or mark) what it
/// decorates, by its path without the "()". An entry of the table matches when it and the
/// path agree on their last names as far as the shorter goes (`lru_cache`,
/// `functools.lru_cache`); an entry ending in ".*" matches any last name under its
/// prefix (`pytest.mark.*` covers `@pytest.mark.skipif(...)` and `@mark.slow`).
bool is_pure_outside_decorator(std::string_view path);

/// The table of pure outside decorators, for documentation tests.
std::span<const std::string_view> pure_outside_decorators();

}  // namespace vestigo
