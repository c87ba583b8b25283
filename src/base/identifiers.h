#pragma once
// ASCII Python identifiers and dotted names spelt in text that is not parsed as code: strings
// of the analysed sources and values of packaging metadata.

#include <string_view>

namespace vestigo {

/// Whether `text` is an ASCII identifier.
bool is_plain_identifier(std::string_view text);

/// Whether `text` is identifiers joined by ".": `pkg`, `pkg.cli`.
bool is_dotted_name(std::string_view text);

/// Whether `text` may name a module or a definition by a dotted path: identifiers joined by
/// "." with at most one ":" between them, and at least one separator.
bool is_dotted_path(std::string_view text);

/// The literal prefix of a computed attribute name: `"visit_" + kind` and
/// `f"do_{cmd}"` and `"handle_%s" % event` and `"on_{}".format(x)` give the text before
/// the computed part. Empty when the name starts with no identifier text.
std::string_view identifier_prefix(std::string_view text);

}  // namespace vestigo
