#pragma once
// The canonical text of a syntax tree, line for line the format of the shared conformance
// tool: statements (and except handlers and match cases) one per line with their byte
// ranges, everything else inline in Python's field order. Runs on an explicit stack, so a
// tree of any depth dumps without recursion.

#include <string>

#include "python/ast.h"

namespace vestigo::py {

/// Appends the dump of `module` to `out`: "Module" and one line per block node, each line
/// ending with "\n".
void dump_module(const ast::Module& module, std::string& out);

/// The inline form of one expression, e.g. `BinOp(left=Name(id=a,ctx=Load),op=Add,...)`.
void dump_expression(const ast::Expr& expr, std::string& out);

}  // namespace vestigo::py
