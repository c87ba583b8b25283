#pragma once
// Why a definition is alive or dead, from the facts of one analysis run: for a live one,
// a chain of references from what keeps it alive (an entry point, module-level code, a
// packaging entry point, a keep comment...) down to it; for a dead one, the dead
// definitions that mention it, or the test code that does in production mode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_run.h"
#include "finding/definition_kind.h"
#include "base/error.h"
#include "base/position.h"

namespace vestigo {

/// A place in the tree: a relative path and, when known, a zero-based position.
struct WhyPlace {
    std::string path;
    std::optional<Position> position;
};

/// What a chain starts from.
struct WhyStart {
    /// "rule" (an entry-point rule: `code`), "keep" (a keep or used comment), "entry-module",
    /// "encloses-entry-point", "filter", "test", "registered", "packaging" (`text` is the
    /// entry), "string", "convention", "export" (`text` is the module), "module-level".
    std::string kind;
    std::string code;
    std::string text;  // a line for people, as the text report shows it
    /// The definition the chain starts at; empty for module-level code.
    std::string qualname;
    WhyPlace place;
};

/// One reference on a chain: `from` (empty at module level) mentions `name` at `place`,
/// which keeps `to` alive. `by_string`: the name is spelt in a string.
struct WhyStep {
    WhyPlace place;
    std::string from;
    std::string name;
    std::string to;
    bool by_string = false;
};

struct WhyUser {
    std::string qualname;
    WhyPlace place;
};

struct WhyTarget {
    std::string name;
    std::string qualname;
    DefinitionKind kind = DefinitionKind::Function;
    WhyPlace place;
    bool alive = false;
    // When alive:
    WhyStart start;
    std::vector<WhyStep> chain;  // from the start down to the target
    // When dead:
    std::string id;  // the finding's id
    std::vector<WhyUser> dead_users;  // dead definitions that mention it
    bool used_from_tests = false;     // production mode: test code mentions it
};

struct WhyAnswer {
    std::string target;  // as asked
    std::vector<WhyTarget> definitions;
};

/// Whether `target` has the form of a finding id: 32 lower-case hexadecimal digits.
bool looks_like_finding_id(std::string_view target);

/// Answers for `target` from the facts of a run: a finding id names that dead definition, a
/// dotted name the definitions of that qualified name, a bare name every definition of
/// that name. Fails when nothing matches.
Result<WhyAnswer> explain_target(const LiveFacts& facts, std::string_view target);

/// Runs the analysis of `options` once and explains `target` from it.
Result<WhyAnswer> run_why(AnalysisOptions options, std::string_view target);

}  // namespace vestigo
