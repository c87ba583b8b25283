#pragma once
// A Finding in JSON. The report streams it with its keys in declared order; documents built
// as a JsonValue (the fix summary) carry it with its keys in byte order. Both forms hold the
// same ten fields with the same value forms; the in-memory-only fields never appear.

#include "finding/finding.h"
#include "report/json_writer.h"

namespace vestigo {

/// Writes `finding` as an object with "id", "kind", "name", "qualname", "path", "range",
/// "confidence", "code", "message", "fixable" in that order; positions are zero-based.
void write_finding(JsonWriter& writer, const Finding& finding);

/// `finding` as a JsonValue object (keys therefore in byte order: "code" ... "range",
/// "end" before "start", "character" before "line").
JsonValue finding_to_json_value(const Finding& finding);

}  // namespace vestigo
