#pragma once
// The answer of `why`, as text for people or as one JSON document.

#include <cstdio>
#include <string>

#include "analysis/why.h"
#include "base/error.h"
#include "report/json_writer.h"

namespace vestigo {

/// One block per definition:
///   function 'helper' (pkg.mod.helper) at pkg/mod.py:3:1 is alive:
///     start: entry-point rule EP002 (...): pkg.tests.test_x at tests/test_x.py:1:1
///     tests/test_x.py:2:5: pkg.tests.test_x mentions 'helper' -> pkg.mod.helper
/// or, for a dead one, "is dead (finding ID): used only by dead code:" and the users.
std::string why_text(const WhyAnswer& answer);

/// {"target": ..., "definitions": [...]}, positions one-based as in the text.
JsonValue why_json(const WhyAnswer& answer);

Status write_why(const WhyAnswer& answer, bool json, std::FILE* out);

}  // namespace vestigo
