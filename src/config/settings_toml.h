#pragma once
// The TOML side of the settings: one document text to the effective Settings. The document
// is read as the record FileConfig (a "tool" table holding ToolSection, whose "vestigo"
// table is a VestigoSection, and the ten settings keys at top level); every known key is
// type-checked wherever it stands, unknown keys are ignored at every level.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/settings.h"

namespace vestigo {

/// Builds Settings from the defaults and the section of `document`: the [tool.vestigo]
/// table when present, else the top-level keys (never both). Fails with a single-line
/// message giving line, column and the offending line on a syntax error, a value of the
/// wrong type or range, or an entry rule without "code".
/// Appends to `warnings`, when given, one "unknown setting `KEY`" for every key of the
/// chosen section (and of its entry rules) that is no setting.
Result<Settings> settings_from_toml(std::string_view document, std::vector<std::string>* warnings = nullptr);

/// Whether the parsed `document` has a `tool.vestigo` entry, however it is written
/// (`[tool.vestigo]`, `[[tool.vestigo.entry_rules]]` only, `[tool] vestigo = {...}`,
/// dotted keys, quoted names). Fails as settings_from_toml does on a syntax error.
Result<bool> has_vestigo_table(std::string_view document);

}  // namespace vestigo
